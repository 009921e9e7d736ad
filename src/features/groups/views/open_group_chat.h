#pragma once

namespace talvek {

class Graph;
struct Conversation;
struct Group;

// The conversation of a group chat under its key "group_" + id, read and
// unmuted as a freshly opened chat is.
Conversation groupConversation(const Group& group);

// Opens a group's chat in the chats tab (also one the conversation list does
// not hold yet) and switches the rail there.
void openGroupChat(Graph& graph, const Group& group);

}  // namespace talvek

#pragma once

// Providers of what the signed-in window shows: the rail tab and the
// conversation open on the chats tab.

#include <QSet>
#include <QString>

#include <optional>

#include "core/graph/graph.h"
#include "data/models/conversation.h"

namespace talvek {

// The home shell's rail tab: 0 chats, 1 contacts, 2 groups.
extern const SettableProvider<int> railTabProvider;
// The conversation whose chat the chats tab shows (also one opened from
// outside the list, under its conversation key).
extern const SettableProvider<std::optional<Conversation>> selectedConversationProvider;

// Closes the chat with this peer or group if it is the one open: the person
// is no longer a friend, or the user is no longer in the group. Never
// creates the selection anew.
void closeChatWith(Graph& graph, bool isGroup, const QString& targetId);
// Closes the open group chat when it is among `before` and not `after`: a
// fresh list no longer holds a group it held, so the user has left it or
// was removed.
void closeChatOfGoneGroup(Graph& graph, const QSet<QString>& before, const QSet<QString>& after);

}  // namespace talvek

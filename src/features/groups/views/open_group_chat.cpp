#include "features/groups/views/open_group_chat.h"

#include "core/graph/graph.h"
#include "data/models/conversation.h"
#include "data/models/group.h"
#include "state/home_providers.h"

namespace talvek {

Conversation groupConversation(const Group& group) {
    Conversation c;
    c.id = conversationKey(true, group.id);
    c.targetId = group.id;
    c.title = group.name;
    c.avatar = group.avatar;
    c.unreadCount = 0;
    c.isGroup = true;
    c.isPinned = false;
    c.isMuted = false;
    return c;
}

void openGroupChat(Graph& graph, const Group& group) {
    graph.notifier(selectedConversationProvider)->set(groupConversation(group));
    graph.notifier(railTabProvider)->set(0);
}

}  // namespace talvek

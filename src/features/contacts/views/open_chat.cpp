/*
 * Builds a conversation record from the user's data alone and selects it before switching the rail
 * to tab 0, so the conversation is already set when the tab changes.
 */
#include "features/contacts/views/open_chat.h"

#include "core/graph/graph.h"
#include "data/models/conversation.h"
#include "state/home_providers.h"

namespace talvek {

void openPrivateChat(Graph& graph, const QString& userId, const QString& title,
                     const std::optional<QString>& avatar, const std::optional<QString>& talvekId) {
    Conversation c;
    c.id = QStringLiteral("private_") + userId;
    c.targetId = userId;
    c.title = title;
    c.avatar = avatar;
    c.talvekId = talvekId;
    c.unreadCount = 0;
    c.isGroup = false;
    c.isPinned = false;
    c.isMuted = false;
    graph.notifier(selectedConversationProvider)->set(c);
    graph.notifier(railTabProvider)->set(0);
}

}  // namespace talvek

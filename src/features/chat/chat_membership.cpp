#include "features/chat/chat_membership.h"

namespace talvek {

bool messageBelongsToChat(const Message& m, PayloadChatKind kind, bool isGroup,
                          const QString& targetId, const std::optional<QString>& currentUserId) {
    if (isGroup) {
        // A group never sends, so only the address counts; a user whose
        // identifier equals the group's must not leak in.
        if (kind == PayloadChatKind::privateChat) return false;
        return !m.receiverId.isEmpty() && m.receiverId == targetId;
    }
    if (kind == PayloadChatKind::groupChat) return false;
    const bool markedPrivate = kind == PayloadChatKind::privateChat;
    if (m.senderId == targetId) {
        // From the peer: to the signed-in user, not to a group the peer is in.
        return markedPrivate || !currentUserId || m.receiverId.isEmpty() ||
               m.receiverId == *currentUserId;
    }
    if (!m.receiverId.isEmpty() && m.receiverId == targetId) {
        // To the peer: only the signed-in user's own messages (another device).
        return markedPrivate || !currentUserId || m.senderId == *currentUserId;
    }
    return false;
}

}  // namespace talvek

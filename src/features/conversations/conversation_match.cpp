/*
 * Matches a group by the message's receiver and a one-to-one chat by its sender; without a stated
 * kind, a known receiver other than `me` rules the one-to-one chat out.
 */
#include "features/conversations/conversation_match.h"

namespace talvek {

bool messageBelongsTo(const Conversation& c, const Message& m, PayloadChatKind kind,
                      const std::optional<QString>& me) {
    if (c.isGroup) {
        return kind != PayloadChatKind::privateChat && !m.receiverId.isEmpty() &&
               m.receiverId == c.targetId;
    }
    if (kind == PayloadChatKind::groupChat || m.senderId != c.targetId) return false;
    return kind == PayloadChatKind::privateChat || !me || m.receiverId.isEmpty() ||
           m.receiverId == *me;
}

}  // namespace talvek

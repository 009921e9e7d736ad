/*
 * Names the sender before another member's last message in a group; the withdrawal test comes
 * before the empty-text test, so a revoked message without text still gets its notice.
 */
#include "features/conversations/conversation_preview.h"

namespace talvek {

QString conversationPreview(const Conversation& c, const QString& myId,
                            const SenderDirectory& senders) {
    QString text = c.lastMessage.value_or(QString());
    if (!c.isGroup || c.lastSenderId.isEmpty() || c.lastSenderId == myId) return text;
    const QString name = senders.nameOf(c.lastSenderId, c.lastSenderName);
    if (name.isEmpty()) return text;
    if (c.lastRevoked) return name + QStringLiteral("撤回了一条消息");
    if (text.isEmpty()) return text;
    return name + QStringLiteral("：") + text;
}

}  // namespace talvek

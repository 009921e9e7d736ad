#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>

#include "features/chat/message_link.h"

namespace talvek {

class ChatController;

// The one subscriber of the link's message, receipt and revocation streams
// for all chats. A payload is decoded once and handed only to the chats whose
// peer or group it names (a hash lookup), so the cost of a message does not
// grow with the number of conversations.
class ChatEventRouter : public QObject {
    Q_OBJECT
public:
    // Receipts kept for messages not yet held by any chat (a receipt can
    // overtake the reply to a send).
    static constexpr int kEarlyReceiptLimit = 256;

    ChatEventRouter(std::shared_ptr<MessageLink> link, UserIdReader currentUserId,
                    QObject* parent = nullptr);
    ~ChatEventRouter() override;

    void attach(ChatController* chat);
    void detach(ChatController* chat);
    int chatCount() const { return int(_all.size()); }

    void routeIncoming(const QJsonObject& payload);
    void routeDelivered(const QString& messageId);
    void routeRevoked(const QString& messageId);

    bool hasEarlyReceipts() const { return !_early.isEmpty(); }
    // True (once) when a receipt for this message arrived before the message.
    bool consumeEarlyReceipt(const QString& messageId);

private:
    std::shared_ptr<MessageLink> _link;
    UserIdReader _currentUserId;
    QHash<QString, QList<ChatController*>> _byTarget;
    QSet<ChatController*> _all;
    QSet<QString> _early;
    std::deque<QString> _earlyOrder;
};

}  // namespace talvek

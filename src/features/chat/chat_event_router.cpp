/*
 * Passes the link's three signals on to the attached chats. Incoming payloads go through an index
 * by target id, while receipts and revocations ask the attached chats whether they hold the
 * message. A receipt that no chat holds is parked in a bounded first-in, first-out store until
 * consumeEarlyReceipt takes it. Chats are kept as raw pointers, so a chat must be detached before
 * it is destroyed.
 */
#include "features/chat/chat_event_router.h"

#include "features/chat/chat_controller.h"

namespace talvek {

ChatEventRouter::ChatEventRouter(std::shared_ptr<MessageLink> link, UserIdReader currentUserId,
                                 QObject* parent)
    : QObject(parent), _link(std::move(link)), _currentUserId(std::move(currentUserId)) {
    if (MessageLink* l = _link.get()) {
        connect(l, &MessageLink::newMessages, this, &ChatEventRouter::routeIncoming);
        connect(l, &MessageLink::deliveredReceipts, this, &ChatEventRouter::routeDelivered);
        connect(l, &MessageLink::revokedMessages, this, &ChatEventRouter::routeRevoked);
    }
}

ChatEventRouter::~ChatEventRouter() = default;

void ChatEventRouter::attach(ChatController* chat) {
    // A second entry in the same bucket would deliver each message to the chat twice.
    if (_all.contains(chat)) return;
    _all.insert(chat);
    _byTarget[chat->targetId()].append(chat);
}

void ChatEventRouter::detach(ChatController* chat) {
    if (!_all.remove(chat)) return;
    auto it = _byTarget.find(chat->targetId());
    if (it == _byTarget.end()) return;
    it->removeOne(chat);
    if (it->isEmpty()) _byTarget.erase(it);
}

void ChatEventRouter::routeIncoming(const QJsonObject& payload) {
    const std::optional<QString> me = _currentUserId ? _currentUserId() : std::nullopt;
    const Message message = Message::fromJson(payload, me);
    const PayloadChatKind kind = payloadChatKind(payload);
    // Copies: a handler may attach or detach chats.
    QList<ChatController*> candidates = _byTarget.value(message.senderId);
    // The sender's bucket finds the chat with a peer, the receiver's finds groups and chats the
    // user wrote to from elsewhere. With equal ids both are one bucket, which must not be walked
    // twice.
    if (!message.receiverId.isEmpty() && message.receiverId != message.senderId) {
        candidates.append(_byTarget.value(message.receiverId));
    }
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        ChatController* chat = candidates.at(i);
        // Only a handler that ran before can have detached it.
        if (i > 0 && !_all.contains(chat)) continue;
        if (chat->accepts(message, kind, me)) chat->onIncoming(message);
    }
}

void ChatEventRouter::routeDelivered(const QString& messageId) {
    bool held = false;
    const QSet<ChatController*> chats = _all;
    for (ChatController* chat : chats) {
        if (!chat->holds(messageId)) continue;
        held = true;
        chat->onDelivered(messageId);
    }
    // A repeated receipt is not queued again, so the set and the deque hold the same ids.
    if (held || _early.contains(messageId)) return;
    _early.insert(messageId);
    _earlyOrder.push_back(messageId);
    while (_earlyOrder.size() > std::size_t(kEarlyReceiptLimit)) {
        _early.remove(_earlyOrder.front());
        _earlyOrder.pop_front();
    }
}

void ChatEventRouter::routeRevoked(const QString& messageId) {
    const QSet<ChatController*> chats = _all;
    for (ChatController* chat : chats) {
        if (chat->holds(messageId)) chat->onRevoked(messageId);
    }
}

bool ChatEventRouter::consumeEarlyReceipt(const QString& messageId) {
    if (!_early.remove(messageId)) return false;
    // An id left in the deque could later evict a newer receipt for the same message.
    std::erase(_earlyOrder, messageId);
    return true;
}

}  // namespace talvek

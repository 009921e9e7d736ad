/*
 * Passes seven streams of the socket service on as the MessageLink signals of the same names,
 * through connections made once in the constructor. Only the receipt report goes the other way.
 */
#include "features/chat/socket_message_link.h"

#include "core/socket/socket_service.h"

namespace talvek {

SocketMessageLink::SocketMessageLink(SocketService* socket, QObject* parent)
    : MessageLink(parent), _socket(socket) {
    if (!socket) return;
    connect(socket, &SocketService::newMessages, this, &MessageLink::newMessages);
    connect(socket, &SocketService::deliveredReceipts, this, &MessageLink::deliveredReceipts);
    connect(socket, &SocketService::revokedMessages, this, &MessageLink::revokedMessages);
    connect(socket, &SocketService::friendEvents, this, &MessageLink::friendEvents);
    connect(socket, &SocketService::presenceChanges, this, &MessageLink::presenceChanges);
    connect(socket, &SocketService::resyncSignal, this, &MessageLink::resyncSignal);
    connect(socket, &SocketService::connectionState, this, &MessageLink::connectionState);
}

void SocketMessageLink::markReceived(const QString& messageId) {
    // The QPointer turns null once the service is destroyed, so a late report is dropped instead
    // of reaching a dead object.
    if (_socket) _socket->markReceived(messageId);
}

}  // namespace talvek

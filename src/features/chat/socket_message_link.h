#pragma once

#include <QPointer>

#include <memory>

#include "features/chat/message_link.h"

namespace talvek {

class SocketService;

// The real-time link as the message controllers see it: forwards the socket
// service's streams as they arrive (they are already delivered after the
// emitting handler) and its receipt report.
class SocketMessageLink final : public MessageLink {
    Q_OBJECT
public:
    explicit SocketMessageLink(SocketService* socket, QObject* parent = nullptr);
    void markReceived(const QString& messageId) override;

private:
    QPointer<SocketService> _socket;
};

}  // namespace talvek

#pragma once

#include <QStringList>

#include <memory>

#include "core/socket/socket_connection.h"

namespace talvek::test {

// A connection that never reaches anything.
class SilentConnection final : public SocketConnection {
public:
    void connectToServer() override {}
    void close() override {}
    void emitEvent(const QString&, const QJsonArray&) override {}
    bool isConnected() const override { return false; }
    QString id() const override { return {}; }
};

// A factory of silent connections that notes the token of each open.
inline SocketConnectionFactory silentConnections(QStringList* openedTokens = nullptr) {
    return [openedTokens](const SocketOptions& options,
                          QObject*) -> std::unique_ptr<SocketConnection> {
        if (openedTokens) *openedTokens << options.auth.value("token").toString();
        return std::make_unique<SilentConnection>();
    };
}

}  // namespace talvek::test

#pragma once

#include "core/async/clock.h"
#include "core/socket/engine_packet.h"
#include "core/socket/engine_transport.h"
#include "core/socket/socket_connection.h"
#include "core/socket/socket_packet.h"

#include <optional>

namespace talvek {

// Our Socket.IO v5 client over Engine.IO v4: websocket first, long-polling
// when no websocket opens. The service pings; we answer at once and never
// ping ourselves. The session is declared dead ("ping timeout") when no ping
// arrived for pingInterval + pingTimeout since the open or the last ping; the
// deadline is kept on the monotonic clock and checked on the timer and
// before every send (timers do not run while the machine sleeps).
class SocketIoConnection final : public SocketConnection {
    Q_OBJECT
public:
    SocketIoConnection(SocketOptions options, Clock& clock, TransportFactory transports = {},
                       QObject* parent = nullptr);
    ~SocketIoConnection() override;

    void connectToServer() override;
    void close() override;
    void emitEvent(const QString& name, const QJsonArray& args) override;
    bool isConnected() const override { return _state == State::Connected; }
    QString id() const override { return _sid; }

    // The transport carrying the session (none before one is opened).
    std::optional<EngineTransport::Kind> transportKind() const;
    // The open packet's settings (defaults before it arrived).
    const EngineHandshake& handshake() const { return _handshake; }

    // The standard factory for SocketService: a new connection on `clock`.
    static SocketConnectionFactory factory(Clock& clock, TransportFactory transports = {});

private:
    enum class State { Idle, Opening, Joining, Connected, Closed };

    void start();
    void openTransport();
    void onPacket(const QString& packet);
    void onBinary(const QByteArray& data);
    void onTransportFailed(const QString& reason, const QString& detail);
    void onOpenPacket(QStringView json);
    void onSocketPacket(QStringView text);
    void onConnectTimeout();
    void armPingDeadline();
    void onPingTimer();
    bool pingExpired() const;
    bool sendEngine(const QString& encoded, const QString& what);
    void sendEvent(const QString& name, const QJsonArray& args);
    void deliverEvent(const SocketPacket& packet);
    void finish(const QString& reason, const QString& detail = {});
    void dropTransport();

    SocketOptions _options;
    Clock& _clock;
    TransportFactory _transports;
    QList<EngineTransport::Kind> _kinds;  // still to try, in order
    EngineTransport* _transport = nullptr;
    std::optional<EngineTransport::Kind> _kind;
    State _state = State::Idle;
    EngineHandshake _handshake;
    QString _sid;
    qint64 _pingDeadline = 0;
    Timer _pingTimer;
    Timer _connectTimer;
    QList<std::pair<QString, QJsonArray>> _waiting;  // emitted while joining
    bool _connectErrorReported = false;
    std::optional<SocketPacket> _binaryPacket;  // waiting for its attachments
    QList<QByteArray> _attachments;
};

}  // namespace talvek

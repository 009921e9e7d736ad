#pragma once

#include "core/async/clock.h"
#include "core/socket/engine_transport.h"

#include <QAbstractSocket>
#include <QWebSocket>

namespace talvek {

// Engine.IO over one websocket: one packet per text frame, attachments as
// binary frames. Ends the session by closing the socket (no close packet).
class WebSocketTransport final : public EngineTransport {
    Q_OBJECT
public:
    WebSocketTransport(TransportRequest request, Clock& clock, QObject* parent = nullptr);
    ~WebSocketTransport() override;

    Kind kind() const override { return Kind::WebSocket; }
    void open() override;
    void send(const QStringList& packets) override;
    void close() override;

private:
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void report(const QString& reason, const QString& detail);
    void done();

    TransportRequest _request;
    Clock& _clock;
    QWebSocket _socket;
    bool _opened = false;
    bool _reported = false;
    bool _closing = false;
    bool _finished = false;
    Timer _goodbyeTimer;
};

}  // namespace talvek

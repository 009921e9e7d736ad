#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace talvek {

class Clock;

// What a transport needs to reach the service.
struct TransportRequest {
    QUrl baseUrl;                                      // http(s)://host[:port]
    QString path = QStringLiteral("/socket.io");       // Engine.IO path
    QList<std::pair<QByteArray, QByteArray>> headers;  // sent with every request
};

// Carries Engine.IO packets over one channel (a websocket, or a pair of
// long-polling requests). It knows nothing of pings or Socket.IO; it reports
// every packet it receives and how it ended.
class EngineTransport : public QObject {
    Q_OBJECT
public:
    enum class Kind { WebSocket, Polling };

    using QObject::QObject;
    ~EngineTransport() override = default;

    virtual Kind kind() const = 0;
    // Starts reaching the service; the open packet arrives as the first packet.
    virtual void open() = 0;
    // The Engine.IO session id, known after the open packet (polling needs it
    // for every later request).
    virtual void setSessionId(const QString& sid) { Q_UNUSED(sid); }
    // The largest body or frame the service accepts, from the open packet.
    virtual void setMaxPayload(qint64 bytes) { Q_UNUSED(bytes); }
    // Sends encoded text packets, in order. Packets are never split.
    virtual void send(const QStringList& packets) = 0;
    // Ends the channel politely (flushing what was queued); reports nothing
    // more. The object may still be finishing its goodbye: delete it later
    // (it emits finished() when nothing of it is left on the wire).
    virtual void close() = 0;

signals:
    // One text packet (type digit and data).
    void packetReceived(const QString& packet);
    // One binary attachment.
    void binaryReceived(const QByteArray& data);
    // The channel ended by itself: reason "transport close" (closed or reset
    // by the peer) or "transport error" (an HTTP or websocket error, a
    // malformed body); `detail` says what happened. Emitted at most once.
    void failed(const QString& reason, const QString& detail);
    // After close(): the goodbye has been sent or given up.
    void finished();
};

using TransportFactory = std::function<std::unique_ptr<EngineTransport>(
    EngineTransport::Kind kind, const TransportRequest& request, Clock& clock)>;

// The real transports: QWebSocket and QNetworkAccessManager.
std::unique_ptr<EngineTransport> makeDefaultTransport(EngineTransport::Kind kind,
                                                      const TransportRequest& request,
                                                      Clock& clock);

// The Engine.IO endpoint URL for a transport (`sid` empty before the open).
QUrl engineUrl(const TransportRequest& request, EngineTransport::Kind kind, const QString& sid,
               const QString& cacheBuster = {});

}  // namespace talvek

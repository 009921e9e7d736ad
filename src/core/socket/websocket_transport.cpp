/*
 * Carries packets over a QWebSocket and turns its overlapping error and disconnect signals into at
 * most one failed() and one finished(). A loss that was not asked for goes through report(); after
 * close() the same signals lead to done() instead. The flags _closing and _reported decide which
 * path applies, and either one stops traffic in both directions.
 */
#include "core/socket/websocket_transport.h"

#include <QNetworkRequest>

namespace talvek {

namespace {
// How long a polite close may take before the socket is dropped.
constexpr qint64 kGoodbyeMs = 2000;
}  // namespace

WebSocketTransport::WebSocketTransport(TransportRequest request, Clock& clock, QObject* parent)
    : EngineTransport(parent), _request(std::move(request)), _clock(clock) {
    QObject::connect(&_socket, &QWebSocket::connected, this, [this] { _opened = true; });
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, this,
                     [this](const QString& message) {
                         // Frames still arriving after a failure was reported or a close was begun
                         // are dropped, so the owner hears nothing more from a session it
                         // considers over.
                         if (!_closing && !_reported) emit packetReceived(message);
                     });
    QObject::connect(&_socket, &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray& data) {
                         if (!_closing && !_reported) emit binaryReceived(data);
                     });
    QObject::connect(&_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &WebSocketTransport::onError);
    QObject::connect(&_socket, &QWebSocket::disconnected, this,
                     &WebSocketTransport::onDisconnected);
}

WebSocketTransport::~WebSocketTransport() {
    // Cut off before abort(), which can emit disconnected and would otherwise call into an object
    // being destroyed.
    QObject::disconnect(&_socket, nullptr, this, nullptr);
    _socket.abort();
}

void WebSocketTransport::open() {
    QNetworkRequest request(engineUrl(_request, Kind::WebSocket, {}));
    for (const auto& [name, value] : _request.headers) request.setRawHeader(name, value);
    _socket.open(request);
}

void WebSocketTransport::send(const QStringList& packets) {
    if (_reported || _closing) return;
    for (const QString& p : packets) _socket.sendTextMessage(p);
}

void WebSocketTransport::onError(QAbstractSocket::SocketError error) {
    if (_closing) {
        done();
        return;
    }
    // A reset or an orderly close by the peer is a closed transport; anything
    // else (refused upgrade, TLS, protocol) is a transport error.
    report(error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("transport close")
                                                           : QStringLiteral("transport error"),
           _socket.errorString());
}

void WebSocketTransport::onDisconnected() {
    if (_closing) {
        done();
        return;
    }
    // A close code for a protocol or policy breach counts as an error, as does a socket that never
    // opened. Code 1008 after opening gives "transport error" with the detail "websocket closed
    // (1008)"; code 1001 gives "transport close".
    const auto code = _socket.closeCode();
    const bool error = code == QWebSocketProtocol::CloseCodeTooMuchData ||
                       code == QWebSocketProtocol::CloseCodeProtocolError ||
                       code == QWebSocketProtocol::CloseCodeDatatypeNotSupported ||
                       code == QWebSocketProtocol::CloseCodeWrongDatatype ||
                       code == QWebSocketProtocol::CloseCodePolicyViolated;
    QString detail =
        _opened ? QStringLiteral("websocket closed (%1)").arg(int(code)) : _socket.errorString();
    if (!_socket.closeReason().isEmpty()) detail += QStringLiteral(": ") + _socket.closeReason();
    report(
        error || !_opened ? QStringLiteral("transport error") : QStringLiteral("transport close"),
        detail);
}

void WebSocketTransport::report(const QString& reason, const QString& detail) {
    // One loss can raise both error and disconnected; the first to arrive sets the reason and the
    // later one is ignored.
    if (_reported) return;
    _reported = true;
    emit failed(reason, detail);
}

void WebSocketTransport::close() {
    if (_closing) return;
    // Set before the socket is touched, so that the signals caused by closing end in done() and
    // not in a failure report.
    _closing = true;
    if (_reported || _socket.state() == QAbstractSocket::UnconnectedState) {
        _socket.abort();
        done();
        return;
    }
    if (_socket.state() != QAbstractSocket::ConnectedState) {
        // Still opening: nothing to say goodbye to.
        _socket.abort();
        done();
        return;
    }
    // Armed before the close handshake starts: a peer that never answers would otherwise keep
    // finished() from coming.
    _goodbyeTimer = _clock.singleShot(kGoodbyeMs, this, [this] {
        _socket.abort();
        done();
    });
    _socket.close();
}

void WebSocketTransport::done() {
    // Aborting can already reach this through onDisconnected() before the caller's own done(), so
    // the second call must have no effect.
    if (_finished) return;
    _finished = true;
    _goodbyeTimer.reset();
    emit finished();
}

}  // namespace talvek

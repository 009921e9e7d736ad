/*
 * Runs one Socket.IO session as a state machine that goes from Idle through Opening and Joining to
 * Connected, and can end in Closed from each of them. connectToServer() queues the start, the
 * transport's open packet sets the ping limits and triggers the CONNECT request, and the service's
 * answer lets events flow. Text passes through the Engine.IO layer in onPacket() and then the
 * Socket.IO layer in onSocketPacket(), while binary frames complete an event held back for them.
 * finish() and close() both enter Closed and drop the transport before they emit, so a handler
 * finds the state settled.
 */
#include "core/socket/socket_io_connection.h"

#include <QJsonDocument>

namespace talvek {

namespace {

const QString kTransportClose = QStringLiteral("transport close");
const QString kTransportError = QStringLiteral("transport error");

// Binary attachments replace their placeholders as base64 text: our events
// carry JSON only, but a binary event must not break the session.
QJsonValue fillPlaceholders(const QJsonValue& v, const QList<QByteArray>& attachments) {
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue e : v.toArray()) out.append(fillPlaceholders(e, attachments));
        return out;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // Exactly two members make a placeholder: {"_placeholder":true,"num":0} becomes the text
        // of attachment 0, while an object with a third key is copied as ordinary data.
        if (o.value(QLatin1String("_placeholder")).toBool() && o.size() == 2) {
            const int num = o.value(QLatin1String("num")).toInt(-1);
            if (num >= 0 && num < attachments.size()) {
                return QString::fromLatin1(attachments.at(num).toBase64());
            }
            // A missing or out-of-range number gives null, so the rest of the event still arrives.
            return QJsonValue(QJsonValue::Null);
        }
        QJsonObject out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            out.insert(it.key(), fillPlaceholders(it.value(), attachments));
        }
        return out;
    }
    return v;
}

}  // namespace

SocketIoConnection::SocketIoConnection(SocketOptions options, Clock& clock,
                                       TransportFactory transports, QObject* parent)
    : SocketConnection(parent),
      _options(std::move(options)),
      _clock(clock),
      _transports(transports ? std::move(transports) : TransportFactory(makeDefaultTransport)) {
    // The order of these two appends is the order of the attempts.
    if (_options.websocket) _kinds.append(EngineTransport::Kind::WebSocket);
    if (_options.polling) _kinds.append(EngineTransport::Kind::Polling);
}

// Deletes the transport at once, without the goodbye that close() would send, and emits nothing.
SocketIoConnection::~SocketIoConnection() {
    if (_transport) {
        QObject::disconnect(_transport, nullptr, this, nullptr);
        delete _transport;
        _transport = nullptr;
    }
}

// The clock is captured by reference, so it must outlive the factory and the connections made with
// it.
SocketConnectionFactory SocketIoConnection::factory(Clock& clock, TransportFactory transports) {
    return [&clock, transports](const SocketOptions& options,
                                QObject* parent) -> std::unique_ptr<SocketConnection> {
        return std::make_unique<SocketIoConnection>(options, clock, transports, parent);
    };
}

std::optional<EngineTransport::Kind> SocketIoConnection::transportKind() const {
    return _kind;
}

void SocketIoConnection::connectToServer() {
    if (_state != State::Idle) return;
    _state = State::Opening;
    // One timer covers all attempts until the namespace is joined. If a websocket fails after
    // 15000 of 20000 ms, polling has only the remaining 5000.
    _connectTimer =
        _clock.singleShot(_options.connectTimeoutMs, this, [this] { onConnectTimeout(); });
    // Reports never come from inside connectToServer(): the caller is still
    // setting up.
    QMetaObject::invokeMethod(this, &SocketIoConnection::start, Qt::QueuedConnection);
}

void SocketIoConnection::start() {
    // close() may have been called between connectToServer() and this queued call.
    if (_state != State::Opening) return;
    openTransport();
}

void SocketIoConnection::openTransport() {
    if (_kinds.isEmpty()) {
        finish(kTransportError, QStringLiteral("no transport enabled"));
        return;
    }
    // Taking the kind off the list means it is tried once; an empty list later tells
    // onTransportFailed() that no fallback is left.
    _kind = _kinds.takeFirst();
    TransportRequest request{_options.baseUrl, _options.path, _options.headers};
    std::unique_ptr<EngineTransport> t = _transports(*_kind, request, _clock);
    _transport = t.release();
    _transport->setParent(this);
    // Connected before open(), so that a signal emitted from inside open() is not lost.
    QObject::connect(_transport, &EngineTransport::packetReceived, this,
                     &SocketIoConnection::onPacket);
    QObject::connect(_transport, &EngineTransport::binaryReceived, this,
                     &SocketIoConnection::onBinary);
    QObject::connect(_transport, &EngineTransport::failed, this,
                     &SocketIoConnection::onTransportFailed);
    _transport->open();
}

// Falls back only while no open packet has arrived. From Joining on a session exists at the
// service, so a failure ends the connection instead of moving it to another transport.
void SocketIoConnection::onTransportFailed(const QString& reason, const QString& detail) {
    if (_state == State::Opening && !_kinds.isEmpty()) {
        // No open packet yet: this transport cannot reach the service; try the next.
        dropTransport();
        openTransport();
        return;
    }
    finish(reason, detail);
}

void SocketIoConnection::onConnectTimeout() {
    if (_state == State::Connected || _state == State::Closed) return;
    finish(QStringLiteral("timeout"),
           QStringLiteral("no session within %1 ms").arg(_options.connectTimeoutMs));
}

void SocketIoConnection::onPacket(const QString& packet) {
    if (_state == State::Closed) return;
    if (packet.isEmpty()) {
        finish(kTransportError, QStringLiteral("empty packet"));
        return;
    }
    const QStringView view(packet);
    const QStringView data = view.mid(1);
    const char16_t type = view.front().unicode();
    if (_state == State::Opening) {
        if (type == u'0') {
            onOpenPacket(data);
        } else {
            finish(kTransportError, QStringLiteral("packet before the open packet"));
        }
        return;
    }
    switch (type) {
        case u'4':
            onSocketPacket(data);
            return;
        case u'2':
            // The service pings; the deadline moves only here.
            armPingDeadline();
            // Needs the renewed deadline: with the old one, a ping handled slightly late would
            // make sendEngine() end the session instead of answering. The pong returns the data of
            // the ping.
            sendEngine(encodeEnginePacket(EnginePacket::Type::Pong, data), QStringLiteral("pong"));
            return;
        case u'1':
            finish(kTransportClose, QStringLiteral("closed by the service"));
            return;
        case u'0':  // a second open packet
        case u'3':  // pongs answer probes we never send
        case u'5':
        case u'6':
            return;
        default:
            finish(kTransportError, QStringLiteral("unknown packet type"));
            return;
    }
}

void SocketIoConnection::onOpenPacket(QStringView json) {
    const auto handshake = parseHandshake(json);
    if (!handshake) {
        finish(kTransportError, QStringLiteral("malformed open packet"));
        return;
    }
    _handshake = *handshake;
    // The id must be set before this handler returns, because the polling transport polls again
    // only if it has one.
    _transport->setSessionId(_handshake.sid);
    _transport->setMaxPayload(_handshake.maxPayload);
    _state = State::Joining;
    // Must come before the send below: _pingDeadline starts at 0, which sendEngine() would take
    // for an expired ping.
    armPingDeadline();
    SocketPacket connect{SocketPacket::Type::Connect};
    connect.data = _options.auth;
    const QString encoded =
        encodeEnginePacket(EnginePacket::Type::Message, encodeSocketPacket(connect));
    sendEngine(encoded, QStringLiteral("connect"));
}

void SocketIoConnection::onSocketPacket(QStringView text) {
    auto decoded = decodeSocketPacket(text);
    if (!decoded) {
        finish(kTransportError, QStringLiteral("malformed Socket.IO packet"));
        return;
    }
    SocketPacket& p = *decoded;
    if (p.nsp != u"/") return;  // we only ever join the default namespace
    switch (p.type) {
        case SocketPacket::Type::Connect: {
            if (_state != State::Joining) return;
            _sid = p.data.toObject().value(QLatin1String("sid")).toString();
            // The state changes before the signal, so an event emitted by a handler of `connected`
            // is sent at once, ahead of those that were waiting.
            _state = State::Connected;
            _connectTimer.reset();
            emit connected(_sid);
            // Events emitted while joining go out now, unless a handler of
            // `connected` already closed us.
            auto waiting = std::exchange(_waiting, {});
            // Works on a list moved out of the member, since a send can end the session and clear
            // _waiting during the loop.
            for (const auto& [name, args] : waiting) {
                if (_state != State::Connected) break;
                sendEvent(name, args);
            }
            return;
        }
        case SocketPacket::Type::Disconnect:
            finish(QStringLiteral("io server disconnect"));
            return;
        // The state stays Joining, so the connect timer keeps running. The flag set here stops
        // finish() from emitting a second connectError.
        case SocketPacket::Type::ConnectError: {
            if (_state != State::Joining) return;
            const QString message =
                p.data.isObject() ? p.data.toObject().value(QLatin1String("message")).toString()
                                  : p.data.toString();
            // The Engine.IO session stays open; the owner decides what next.
            _connectErrorReported = true;
            emit connectError(message);
            return;
        }
        case SocketPacket::Type::Event:
            // An ack id asks for an answer we have no use for; the event counts.
            deliverEvent(p);
            return;
        case SocketPacket::Type::BinaryEvent:
        case SocketPacket::Type::BinaryAck:
            // With no attachments announced no binary frame will follow, so the event is complete
            // already.
            if (p.attachments == 0) {
                if (p.type == SocketPacket::Type::BinaryEvent) deliverEvent(p);
                return;
            }
            // Held until onBinary() has collected the announced number of frames. Clearing the
            // list removes frames left from an earlier packet that was never completed.
            _binaryPacket = std::move(p);
            _attachments.clear();
            return;
        case SocketPacket::Type::Ack:
            return;  // we never ask for acknowledgements
    }
}

void SocketIoConnection::onBinary(const QByteArray& data) {
    if (_state == State::Closed || !_binaryPacket) return;
    _attachments.append(data);
    if (_attachments.size() < _binaryPacket->attachments) return;
    SocketPacket p = std::move(*_binaryPacket);
    _binaryPacket.reset();
    const QList<QByteArray> attachments = std::exchange(_attachments, {});
    // The frames of a binary acknowledgement are collected as well, though the result is
    // discarded, so they are not counted towards a later event.
    if (p.type != SocketPacket::Type::BinaryEvent) return;
    p.data = fillPlaceholders(p.data, attachments);
    deliverEvent(p);
}

void SocketIoConnection::deliverEvent(const SocketPacket& packet) {
    if (_state != State::Connected) return;
    // decodeSocketPacket() has made sure that the array starts with a text: ["chat","hi",3] gives
    // the name "chat" and the arguments ["hi",3].
    QJsonArray args = packet.data.toArray();
    const QString name = args.at(0).toString();
    args.removeFirst();
    emit eventReceived(name, args);
}

// Allows one full interval plus the grace time: with 25000 and 20000 ms the session is dead 45000
// ms from now unless another ping arrives.
void SocketIoConnection::armPingDeadline() {
    const qint64 span = _handshake.pingInterval + _handshake.pingTimeout;
    _pingDeadline = _clock.monotonicMs() + span;
    _pingTimer = _clock.singleShot(span, this, [this] { onPingTimer(); });
}

void SocketIoConnection::onPingTimer() {
    if (_state == State::Closed) return;
    // The deadline decides, not the timer. If it fires 10 ms early, it is set again for those 10
    // ms.
    const qint64 left = _pingDeadline - _clock.monotonicMs();
    if (left <= 0) {
        finish(QStringLiteral("ping timeout"));
        return;
    }
    _pingTimer = _clock.singleShot(left, this, [this] { onPingTimer(); });
}

bool SocketIoConnection::pingExpired() const {
    return _clock.monotonicMs() >= _pingDeadline;
}

// Returns whether the packet was handed to the transport. It can close the connection on the way,
// so a caller that goes on afterwards must check the state again.
bool SocketIoConnection::sendEngine(const QString& encoded, const QString& what) {
    if (_state == State::Closed || !_transport) return false;
    if (pingExpired()) {
        // The timer may not have run (the machine slept): the link is dead.
        finish(QStringLiteral("ping timeout"));
        return false;
    }
    // The limit is in bytes, not characters: "é" counts as two. A packet of exactly the maximum
    // size still passes.
    const qint64 size = encoded.toUtf8().size();
    if (size > _handshake.maxPayload) {
        emit errorOccurred(QStringLiteral("packet \"%1\" of %2 bytes exceeds the limit of %3 "
                                          "bytes and was dropped")
                               .arg(what)
                               .arg(size)
                               .arg(_handshake.maxPayload));
        return false;
    }
    _transport->send(QStringList{encoded});
    return true;
}

void SocketIoConnection::emitEvent(const QString& name, const QJsonArray& args) {
    switch (_state) {
        case State::Closed:
            return;
        // Events emitted before connectToServer() are kept too.
        case State::Idle:
        case State::Opening:
        case State::Joining:
            _waiting.append({name, args});
            return;
        case State::Connected:
            sendEvent(name, args);
            return;
    }
}

// Reverses deliverEvent() by putting the name in front: "chat" with ["hi"] goes out as
// 42["chat","hi"], where 4 marks an Engine.IO message and 2 an event.
void SocketIoConnection::sendEvent(const QString& name, const QJsonArray& args) {
    QJsonArray payload = args;
    payload.prepend(name);
    SocketPacket event{SocketPacket::Type::Event};
    event.data = payload;
    const QString encoded =
        encodeEnginePacket(EnginePacket::Type::Message, encodeSocketPacket(event));
    sendEngine(encoded, name);
}

void SocketIoConnection::close() {
    if (_state == State::Closed) return;
    const bool wasConnected = _state == State::Connected;
    // Does not use sendEngine(), which on an expired ping would call finish() and report "ping
    // timeout" instead of the client's own disconnect.
    if (wasConnected && _transport && !pingExpired()) {
        SocketPacket bye{SocketPacket::Type::Disconnect};
        _transport->send(
            QStringList{encodeEnginePacket(EnginePacket::Type::Message, encodeSocketPacket(bye))});
    }
    _state = State::Closed;
    _pingTimer.reset();
    _connectTimer.reset();
    _waiting.clear();
    dropTransport();
    if (wasConnected) emit disconnected(QStringLiteral("io client disconnect"));
}

// Ends the session for any cause but our own close(). A joined session gets disconnected(reason);
// one that never joined gets a single connectError, such as "transport error: no transport
// enabled".
void SocketIoConnection::finish(const QString& reason, const QString& detail) {
    if (_state == State::Closed) return;
    const bool wasConnected = _state == State::Connected;
    // Set first, so that close() or emitEvent() called from a handler of the signals below does
    // nothing.
    _state = State::Closed;
    _pingTimer.reset();
    _connectTimer.reset();
    _waiting.clear();
    dropTransport();
    if (wasConnected) {
        emit disconnected(reason);
    } else if (!_connectErrorReported) {
        _connectErrorReported = true;
        emit connectError(detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail);
    }
}

void SocketIoConnection::dropTransport() {
    if (!_transport) return;
    EngineTransport* t = std::exchange(_transport, nullptr);
    QObject::disconnect(t, nullptr, this, nullptr);
    // The goodbye may outlive us: the transport goes to our owner and deletes
    // itself once it is done.
    t->setParent(parent());
    // Must precede close(), which can emit finished() before it returns; the transport would then
    // never be deleted. Deletion is deferred because we may be inside one of its own signals.
    QObject::connect(t, &EngineTransport::finished, t, &QObject::deleteLater);
    t->close();
}

}  // namespace talvek

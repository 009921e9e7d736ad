/*
 * Runs the supervised link: start() and ensureConnected() arm the timers, _open() replaces the
 * connection, and the connection's reports come back through the _on… handlers, which refresh the
 * idle clock and pass results to subscribers through _post(). Lost links go to
 * _scheduleReconnect(), whose timer runs _reconnectNow(); that checks cool-down and spacing,
 * renews the token if asked, and calls _open(). The state shared by these paths is _attempts,
 * _cooldownUntil, _lastOpenAt and _refreshOnReconnect. _stopped must be set before a deliberate
 * shutdown closes the connection, or the close could lead to a new attempt.
 */
#include "core/socket/socket_service.h"

#include "core/async/task.h"
#include "core/network/event_payload.h"
#include "core/network/jwt_expiry.h"
#include "core/socket/socket_io_connection.h"
#include "core/utils/json_readers.h"
#include "core/utils/log_categories.h"

#include <QJsonDocument>

#include <algorithm>

namespace talvek {

namespace {

constexpr qint64 kHeartbeatMs = 25'000;
constexpr qint64 kWatchdogMs = 10'000;
// Longer than two heartbeat periods (2 × 25 s = 50 s), so a single unanswered heartbeat does not
// bring the link down.
constexpr qint64 kWatchdogIdleMs = 65'000;
constexpr qint64 kSyncPollMs = 20'000;
constexpr qint64 kStaleCheckMs = 5'000;
constexpr qint64 kStaleIdleMs = 30'000;
constexpr qint64 kRenewWithinMs = 600'000;
constexpr qint64 kOpenSpacingMs = 2'000;
constexpr qint64 kForcedCooldownMs = 20'000;
constexpr qint64 kBusyCooldownMs = 30'000;
// Caps the exponent of the back-off: from the fifth attempt on, the 30 s ceiling in
// _scheduleReconnect() applies anyway.
constexpr int kMaxAttempts = 6;

// A payload member for a log line: missing or null as "null".
QString memberText(const std::optional<QJsonObject>& payload, const char* key) {
    if (!payload) return QStringLiteral("null");
    const QJsonValue v = payload->value(QLatin1String(key));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    const QString text = asText(v);
    return text.isNull() ? QStringLiteral("null") : text;
}

}  // namespace

// An empty factory selects the Socket.IO connection; a null connectivity monitor just leaves that
// kind of supervision out. The clock is held by reference and must outlive the service. Idle time
// counts from construction until the first report arrives.
SocketService::SocketService(Clock& clock, QUrl baseUrl, SocketConnectionFactory connections,
                             std::shared_ptr<ConnectivityMonitor> connectivity, QObject* parent)
    : QObject(parent),
      _clock(clock),
      _baseUrl(std::move(baseUrl)),
      _connections(connections ? std::move(connections) : SocketIoConnection::factory(clock)),
      _connectivity(std::move(connectivity)),
      _lastActivity(clock.monotonicMs()) {}

SocketService::~SocketService() {
    // Set before stop(), because closing the connection can still report a disconnect, and nothing
    // may be queued for subscribers from a destructor.
    _streamsClosed = true;
    stop();
}

// Both callbacks are optional: without a reader the stored token reads as empty, and without a
// renewer _refreshToken() yields the stored token.
void SocketService::configure(RenewToken renewToken, ReadToken readToken) {
    _renewToken = std::move(renewToken);
    _readToken = std::move(readToken);
}

bool SocketService::connected() const {
    return _socket && _socket->isConnected();
}

// ---- streams ------------------------------------------------------------------

template <typename F>
void SocketService::_post(F&& emitter) {
    // Checked here and again on delivery: an emission already queued when the streams close is
    // dropped as well.
    if (_streamsClosed) return;
    // Queued on our own object: the subscriber runs after the current handler
    // returns, whatever kind of connection it made.
    QMetaObject::invokeMethod(
        this,
        [this, emitter = std::forward<F>(emitter)]() {
            if (!_streamsClosed) emitter();
        },
        Qt::QueuedConnection);
}

void SocketService::requestResync() {
    _post([this] { emit resyncSignal(); });
}

// Without a connection object the receipt is dropped, not kept for later.
void SocketService::markReceived(const QString& messageId) {
    if (!_socket) return;
    _socket->emitEvent(QStringLiteral("message_received"),
                       QJsonArray{QJsonObject{{QStringLiteral("messageId"), messageId}}});
}

void SocketService::_log(const QString& line) const {
    qCDebug(lcSocket).noquote() << line;
}

// Called by each handler of a connection report, and not when sending: only signs from the
// connection itself count as activity, so heartbeats going into a dead link cannot hide it from
// the watchdog.
void SocketService::_touch() {
    _lastActivity = _clock.monotonicMs();
}

QString SocketService::_readStoredToken() const {
    return _readToken ? _readToken() : QString();
}

// ---- the connection -------------------------------------------------------------

void SocketService::start(const QString& token) {
    // Clears the effects of an earlier stop() first; the timers and _scheduleReconnect() do
    // nothing while _stopped is set.
    _stopped = false;
    _attempts = 0;
    _startWatchdog();
    _startSyncPoll();
    _startConnectivityMonitor();
    _open(token);
}

void SocketService::_open(const QString& token) {
    // Recorded even when the token turns out empty, so such an attempt also counts for the 2 s
    // spacing in _reconnectNow().
    _lastOpenAt = _clock.monotonicMs();
    _closeSocket();
    // No connection is made without a token. The watchdog and the sync poll keep running and will
    // schedule another attempt, with a renewal first.
    if (token.isEmpty()) return;

    SocketOptions options;
    options.baseUrl = _baseUrl;
    options.auth = QJsonObject{{QStringLiteral("token"), token},
                               {QStringLiteral("deviceType"), AppConfig::deviceType}};
    options.headers = {{QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()}};
    std::unique_ptr<SocketConnection> made = _connections(options, this);
    SocketConnection* c = made.get();
    // Reports of a connection that is no longer ours are ignored.
    QObject::connect(c, &SocketConnection::connected, this, [this, c](const QString& sid) {
        if (c == _socket.get()) _onConnect(sid);
    });
    QObject::connect(c, &SocketConnection::disconnected, this, [this, c](const QString& reason) {
        if (c == _socket.get()) _onDisconnect(reason);
    });
    QObject::connect(c, &SocketConnection::connectError, this, [this, c](const QString& error) {
        if (c == _socket.get()) _onConnectError(error);
    });
    QObject::connect(c, &SocketConnection::errorOccurred, this, [this, c](const QString& error) {
        if (c == _socket.get()) _onError(error);
    });
    QObject::connect(c, &SocketConnection::eventReceived, this,
                     [this, c](const QString& name, const QJsonArray& args) {
                         if (c == _socket.get()) _onEvent(name, args);
                     });
    // Ownership moves to _socket before connecting: the handlers above compare against _socket, so
    // a report made during connectToServer() would otherwise be ignored.
    _socket.reset(made.release());
    c->connectToServer();
}

void SocketService::_closeSocket() {
    _stopHeartbeat();
    if (!_socket) return;
    // A connected connection reports "io client disconnect" while closing; it
    // goes through the disconnect handling, except that our own close never
    // schedules a reconnect (that would later replace the connection that
    // follows this one).
    _closingOwn = true;
    // May call _onDisconnect() before it returns, so _socket still has to point at this connection
    // here; the handlers are cut off only afterwards.
    _socket->close();
    _closingOwn = false;
    SocketConnection* old = _socket.get();
    QObject::disconnect(old, nullptr, this, nullptr);
    _socket.reset();  // deleted later: we may be inside one of its signals
}

void SocketService::_onConnect(const QString& sid) {
    // _attempts is left alone on purpose of the back-off: it returns to 0 on a heartbeat_ack, so a
    // link that joins and drops again before one keeps lengthening its delays.
    _touch();
    // A reconnect asked for while this connection was still joining (a
    // watchdog tick during the handshake) would only replace it later.
    _reconnectTimer.reset();
    _refreshOnReconnect = false;
    _log(QStringLiteral("[socket] connected id=") + sid);
    _post([this] { emit connectionState(true); });
    _startHeartbeat();
}

void SocketService::_onDisconnect(const QString& reason) {
    _touch();
    _log(QStringLiteral("[socket] disconnected reason=") + reason);
    _post([this] { emit connectionState(false); });
    _stopHeartbeat();
    // Asks for no renewal itself, but one requested earlier through _refreshOnReconnect still
    // takes place.
    if (!_closingOwn) _scheduleReconnect(false);
}

void SocketService::_onConnectError(const QString& error) {
    _touch();
    _log(QStringLiteral("[socket] connect_error: ") + error);
    _post([this] { emit connectionState(false); });
    _stopHeartbeat();
    // Unlike a plain disconnect, a failed join has the token renewed before the next attempt.
    _scheduleReconnect(true);
}

void SocketService::_onError(const QString& error) {
    _touch();
    _log(QStringLiteral("[socket] error: ") + error);
}

void SocketService::_onEvent(const QString& name, const QJsonArray& args) {
    // Any event counts as activity, including names not handled below. Message and presence events
    // with an unusable payload are dropped without a signal.
    _touch();
    if (name == u"new_message") {
        auto payload = eventPayload(args);
        if (payload) _post([this, m = std::move(*payload)] { emit newMessages(m); });
    } else if (name == u"message_delivered" || name == u"message_revoked") {
        const auto payload = eventPayload(args);
        if (!payload) return;
        const QString id = asText(payload->value(QLatin1String("messageId")));
        if (id.isEmpty()) return;
        if (name == u"message_delivered") {
            _post([this, id] { emit deliveredReceipts(id); });
        } else {
            _post([this, id] { emit revokedMessages(id); });
        }
    } else if (name == u"friend_request" || name == u"friend_accepted") {
        _post([this] { emit friendEvents(); });
    } else if (name == u"presence_changed") {
        auto payload = eventPayload(args);
        if (payload) _post([this, p = std::move(*payload)] { emit presenceChanges(p); });
    } else if (name == u"heartbeat_ack") {
        // The acknowledgement shows the link works both ways, so the next loss starts again at the
        // shortest delay of 2 s.
        _attempts = 0;
    } else if (name == u"heartbeat_timeout") {
        _log(QStringLiteral("[socket] 心跳超时，等待重连"));
    } else if (name == u"busy") {
        const QString code = memberText(eventPayload(args), "code");
        _log(QStringLiteral("[socket] 服务端繁忙/限流: ") + code + QStringLiteral("，稍后重连"));
        // The link is left open. If it drops later, the raised attempt count gives a 30 s
        // back-off, and _reconnectNow() refuses to open before the cool-down ends, whoever calls
        // it.
        _attempts = kMaxAttempts;
        _cooldownUntil = _clock.monotonicMs() + kBusyCooldownMs;
    } else if (name == u"force_disconnect") {
        const QString reason = memberText(eventPayload(args), "reason");
        _log(QStringLiteral("[socket] 被强制下线: ") + reason + QStringLiteral("，冷却后自动重连"));
        _stopHeartbeat();
        _post([this] { emit connectionState(false); });
        _cooldownUntil = _clock.monotonicMs() + kForcedCooldownMs;
        // With the count at its cap the back-off is 30 s, which outlasts the 20 s cool-down, so a
        // newly set timer fires after max(30, 20) = 30 s. The cool-down still holds back other
        // callers of _reconnectNow(), such as ensureConnected().
        _attempts = kMaxAttempts;
        _startWatchdog();
        _scheduleReconnect(true);
    }
}

// ---- supervision ----------------------------------------------------------------

void SocketService::_sendHeartbeat() {
    if (!_socket) return;
    _socket->emitEvent(QStringLiteral("heartbeat"),
                       QJsonArray{QJsonObject{{QStringLiteral("t"), _clock.nowMs()}}});
}

void SocketService::_startHeartbeat() {
    // Assigning replaces an earlier timer, so a second join does not lead to two heartbeat series.
    _heartbeatTimer = _clock.periodic(kHeartbeatMs, this, [this] { _sendHeartbeat(); });
}

void SocketService::_stopHeartbeat() {
    _heartbeatTimer.reset();
}

void SocketService::_startWatchdog() {
    // A running timer is kept: ensureConnected() may be called often, and restarting the period
    // each time could postpone the tick indefinitely.
    if (_watchdogTimer && _watchdogTimer->isActive()) return;
    _watchdogTimer = _clock.periodic(kWatchdogMs, this, [this] { _watchdogTick(); });
}

void SocketService::_watchdogTick() {
    if (_stopped) return;
    if (!connected()) {
        // Harmless to repeat every 10 s: while a reconnect is pending this only records the wish
        // for a renewal and does not push the attempt back.
        _scheduleReconnect(true);
        return;
    }
    const qint64 idle = _clock.monotonicMs() - _lastActivity;
    if (idle > kWatchdogIdleMs) {
        _log(QStringLiteral("[socket] 链路疑似僵死(空闲") + QString::number(idle / 1000) +
             QStringLiteral("s)，强制重连"));
        _forceReconnect();
    }
}

void SocketService::_startSyncPoll() {
    if (_syncPollTimer && _syncPollTimer->isActive()) return;
    _syncPollTimer = _clock.periodic(kSyncPollMs, this, [this] { _syncPollTick(); });
}

void SocketService::_syncPollTick() {
    if (_stopped) return;
    detach(_maybeProactiveRefresh(), lcSocket);
    // Goes out whether or not the link is up, so subscribers also reload for events missed while
    // it was down.
    requestResync();
    if (!connected()) _scheduleReconnect(true);
}

void SocketService::_startConnectivityMonitor() {
    if (_connectivitySubscription || !_connectivity) return;
    _connectivitySubscription = _connectivity->subscribe(
        [this](const QList<ConnectionKind>& kinds) { _onConnectivity(kinds); });
}

void SocketService::_onConnectivity(const QList<ConnectionKind>& kinds) {
    // The first report only tells how things stand at start.
    if (!_connectivitySeen) {
        _connectivitySeen = true;
        return;
    }
    if (_stopped) return;
    const bool any = std::any_of(kinds.begin(), kinds.end(),
                                 [](ConnectionKind k) { return k != ConnectionKind::None; });
    if (!any) return;
    _log(QStringLiteral("[socket] 网络恢复/变化，尝试重连并同步"));
    ensureConnected();
}

void SocketService::ensureConnected() {
    // Also revives a service halted by stop(), using the stored token rather than the one once
    // given to start().
    _stopped = false;
    _startWatchdog();
    _startSyncPoll();
    _startConnectivityMonitor();
    if (!connected()) {
        detach(_reconnectNow(true), lcSocket);
        return;
    }
    detach(_maybeProactiveRefresh(), lcSocket);
    // Probes the link: an answer refreshes _lastActivity before the check 5 s later. With 40 s of
    // silence so far, no answer makes it 45 s, over the 30 s limit, and the link is replaced; with
    // 20 s it makes 25 s, and the decision is left to the watchdog.
    _sendHeartbeat();
    _checkStaleSoon();
    requestResync();
}

void SocketService::_checkStaleSoon() {
    _staleTimer = _clock.singleShot(kStaleCheckMs, this, [this] {
        if (_stopped || !connected()) return;
        if (_clock.monotonicMs() - _lastActivity > kStaleIdleMs) _forceReconnect();
    });
}

void SocketService::_forceReconnect() {
    _stopHeartbeat();
    _closeSocket();
    // Posted here as well because a connection that was not joined may close without reporting it;
    // subscribers must therefore accept the same state twice in a row.
    _post([this] { emit connectionState(false); });
    detach(_reconnectNow(true), lcSocket);
}

void SocketService::_scheduleReconnect(bool renew) {
    if (_stopped) return;
    // Recorded before the check for a pending timer, so a renewal asked for later still applies to
    // the attempt already scheduled.
    if (renew) _refreshOnReconnect = true;
    if (_reconnectTimer && _reconnectTimer->isActive()) return;
    _attempts = std::clamp(_attempts + 1, 1, kMaxAttempts);
    // Attempts 1 to 4 wait 2, 4, 8 and 16 s; the fifth would be 32 s and is held at 30 s.
    const qint64 backoff = std::clamp<qint64>(qint64(1) << _attempts, 2, 30);
    // Whole seconds, truncated towards zero (negative once the cool-down is over).
    const qint64 cooldown = (_cooldownUntil - _clock.monotonicMs()) / 1000;
    // Truncation can fire the timer early: with 12.7 s of cool-down left and a back-off of 2 s it
    // waits 12 s, and _reconnectNow() then schedules again for the remainder.
    const qint64 delay = std::max(backoff, cooldown);
    _reconnectTimer = _clock.singleShot(delay * 1000, this, [this, renew] {
        const bool withRenewal = _refreshOnReconnect || renew;
        _refreshOnReconnect = false;
        detach(_reconnectNow(withRenewal), lcSocket);
    });
}

// Opens a fresh connection at once unless the cool-down or the spacing forbids it. The token is
// the stored one, replaced by the renewed one if a renewal was asked for and gave a result.
QCoro::Task<> SocketService::_reconnectNow(bool renew) {
    auto alive = _alive.token();
    if (_stopped) co_return;
    if (_clock.monotonicMs() < _cooldownUntil) {
        _scheduleReconnect(renew);
        co_return;
    }
    // Leaves before the pending timer is cancelled, so a reconnect already planned stays in place.
    if (_clock.monotonicMs() - _lastOpenAt < kOpenSpacingMs) co_return;
    if (_reconnectTimer) _reconnectTimer->cancel();
    QString token = _readStoredToken();
    if (renew) {
        const QString renewed = co_await _refreshToken();
        // The service may have been destroyed or stopped during the wait; alive has to be tested
        // first, since _stopped is a member.
        if (!alive || _stopped) co_return;
        if (!renewed.isEmpty()) token = renewed;
        // Another open may have happened while we waited (two revivals sharing
        // one renewal): one fresh connection is enough.
        if (_clock.monotonicMs() - _lastOpenAt < kOpenSpacingMs) co_return;
    }
    _open(token);
}

QCoro::Task<> SocketService::_maybeProactiveRefresh() {
    if (!_renewToken) co_return;
    const QString token = _readStoredToken();
    if (token.isEmpty()) co_return;
    const auto expiry = jwtExpiry(token);
    if (!expiry) co_return;
    // An expired token gives a negative difference and is renewed too. A token without a readable
    // expiry is left alone.
    if (expiry->toMSecsSinceEpoch() - _clock.nowMs() <= kRenewWithinMs) {
        // The renewed token is used by the next open, not pushed into the link.
        co_await _refreshToken();
    }
}

QCoro::Task<QString> SocketService::_refreshToken() {
    if (_renewInFlight) {
        // Copied before waiting, because _runRenewal() clears the member before it resolves the
        // result.
        const Deferred<QString> pending = *_renewInFlight;
        co_return co_await pending;
    }
    if (!_renewToken) co_return _readStoredToken();
    Deferred<QString> result;
    // Stored before the renewal starts: a task runs at once up to its first suspension, and a
    // renewal that finishes there must find this entry in order to clear it.
    _renewInFlight = result;
    detach(_runRenewal(result), lcSocket);
    co_return co_await result;
}

QCoro::Task<> SocketService::_runRenewal(Deferred<QString> result) {
    auto alive = _alive.token();
    // A local copy keeps the callable, and whatever its coroutine uses from it, alive even if
    // configure() replaces the member during the wait.
    const RenewToken renew = _renewToken;
    QString token;
    try {
        QCoro::Task<QString> task = renew();
        token = co_await std::move(task);
    } catch (const std::exception& e) {
        _log(QStringLiteral("[socket] token renewal failed: ") + QString::fromUtf8(e.what()));
        token.clear();  // a failed renewal falls back to the stored token
    }
    if (!alive) {
        // Resolved even though the service is gone, so that coroutines waiting on the shared
        // result can end.
        result.resolve(QString());
        co_return;
    }
    if (token.isEmpty()) token = _readStoredToken();
    // Cleared before resolving: a waiter that resumes and asks again then starts a new renewal
    // instead of joining the finished one.
    if (_renewInFlight && _renewInFlight->sameAs(result)) _renewInFlight.reset();
    result.resolve(token);
}

// ---- stopping -------------------------------------------------------------------

void SocketService::stop() {
    // Set first, so that neither the close below nor a renewal still under way leads to a new
    // connection.
    _stopped = true;
    _reconnectTimer.reset();
    _watchdogTimer.reset();
    _syncPollTimer.reset();
    _staleTimer.reset();
    _connectivitySubscription.reset();
    _closeSocket();
}

void SocketService::dispose() {
    stop();
    // Comes after stop(), yet the disconnected state that stop() may have queued is not delivered,
    // because _post() checks the flag again on delivery.
    _streamsClosed = true;
}

}  // namespace talvek

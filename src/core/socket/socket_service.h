#pragma once

#include "core/async/alive.h"
#include "core/async/clock.h"
#include "core/async/deferred.h"
#include "core/config/app_config.h"
#include "core/socket/connectivity_monitor.h"
#include "core/socket/socket_connection.h"
#include "core/utils/log_categories.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace talvek {

// Keeps one Socket.IO connection to the service open while a user is signed
// in, turns the service's events into broadcast signals, sends heartbeats and
// receipts, and supervises the link: watchdog, reconnection with back-off and
// the service's cool-downs, token renewal before reconnecting and before
// expiry, a periodic resync, and reconnection when the network comes back.
//
// The six signals are delivered asynchronously (after the handler that
// produced them has returned, whatever the connection type a subscriber
// uses) and stop for good after dispose().
//
// Log lines start with "[socket] " and go to the category talvek.socket at
// debug level (off unless enabled).
class SocketService : public QObject {
    Q_OBJECT
public:
    // Waits for the shared token renewal and yields the stored access token
    // (empty: none).
    using RenewToken = std::function<QCoro::Task<QString>()>;
    // The stored access token (empty: none).
    using ReadToken = std::function<QString()>;

    SocketService(Clock& clock, QUrl baseUrl, SocketConnectionFactory connections = {},
                  std::shared_ptr<ConnectivityMonitor> connectivity = {},
                  QObject* parent = nullptr);
    ~SocketService() override;

    void configure(RenewToken renewToken, ReadToken readToken);
    // Starts the link and its supervision with this token.
    void start(const QString& token);
    // Revives the link: reconnects at once when it is down, probes it when it
    // is up. Called on window focus, restore, resume and network changes.
    void ensureConnected();
    // One event on resyncSignal: every subscriber reloads quietly.
    void requestResync();
    // Tells the service that a message reached this client.
    void markReceived(const QString& messageId);
    // Sign-out: stops the link and all supervision until start() or
    // ensureConnected().
    void stop();
    // stop(), then the signals fall silent for good.
    void dispose();

    // The connection exists and is joined.
    bool connected() const;

signals:
    void newMessages(const QJsonObject& message);
    void deliveredReceipts(const QString& messageId);
    void revokedMessages(const QString& messageId);
    void friendEvents();
    // A friend came online, went offline, or showed or hid it
    // ("presence_changed" {userId, isOnline}), as the payload object.
    void presenceChanges(const QJsonObject& payload);
    void resyncSignal();
    void connectionState(bool connected);

private:
    struct LaterDeleter {
        void operator()(QObject* o) const { o->deleteLater(); }
    };

    void _open(const QString& token);
    void _closeSocket();
    void _onConnect(const QString& sid);
    void _onDisconnect(const QString& reason);
    void _onConnectError(const QString& error);
    void _onError(const QString& error);
    void _onEvent(const QString& name, const QJsonArray& args);
    void _sendHeartbeat();
    void _startHeartbeat();
    void _stopHeartbeat();
    void _startWatchdog();
    void _watchdogTick();
    void _startSyncPoll();
    void _syncPollTick();
    void _startConnectivityMonitor();
    void _onConnectivity(const QList<ConnectionKind>& kinds);
    void _checkStaleSoon();
    void _forceReconnect();
    void _scheduleReconnect(bool renew);
    QCoro::Task<> _reconnectNow(bool renew);
    QCoro::Task<> _maybeProactiveRefresh();
    QCoro::Task<QString> _refreshToken();
    QCoro::Task<> _runRenewal(Deferred<QString> result);
    QString _readStoredToken() const;
    void _touch();
    void _log(const QString& line) const;
    template <typename F>
    void _post(F&& emitter);

    static constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 4;

    Clock& _clock;
    QUrl _baseUrl;
    SocketConnectionFactory _connections;
    std::shared_ptr<ConnectivityMonitor> _connectivity;

    std::unique_ptr<SocketConnection, LaterDeleter> _socket;
    Timer _heartbeatTimer;
    Timer _reconnectTimer;
    Timer _watchdogTimer;
    Timer _syncPollTimer;
    Timer _staleTimer;
    qint64 _lastActivity;  // monotonic ms
    ReadToken _readToken;
    RenewToken _renewToken;
    bool _stopped = false;
    int _attempts = 0;
    std::optional<Deferred<QString>> _renewInFlight;
    bool _refreshOnReconnect = false;
    qint64 _lastOpenAt = kNever;     // monotonic ms
    qint64 _cooldownUntil = kNever;  // monotonic ms
    bool _connectivitySeen = false;
    std::unique_ptr<ConnectivitySubscription> _connectivitySubscription;
    bool _closingOwn = false;  // our own close of the current connection
    bool _streamsClosed = false;
    Alive _alive;
};

}  // namespace talvek

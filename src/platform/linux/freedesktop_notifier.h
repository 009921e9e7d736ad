#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core/async/deferred.h"
#include "platform/desktop_notifier.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace talvek {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), as the desktop draws
// them. Every call is asynchronous: no service on the bus, or one that
// errors, shows nothing and holds nothing up.
//
// - What the server can do is asked once (GetCapabilities) before the first
//   notification, and again only after another server took the name. Where
//   it renders body markup, the body is escaped, so a message is shown as
//   the characters it holds and never makes the server fetch anything.
// - A later notification with the same tag replaces the earlier one
//   (replaces_id) instead of piling up.
// - A click (the "default" action) is reported by activated(); a closed
//   notification is forgotten. Signals are taken only from the owner of the
//   service name, and only for ids this notifier was given.
// - The chime: a server that plays sounds itself gets the chime file as the
//   sound-file hint and decides; every other notification asks for silence.
//   While the server holds notifications back (its Inhibited property), the
//   program plays no chime of its own either.
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    // `appIcon` gives the icon shown with each notification (a file path or
    // an icon-theme name); it is asked at the first notification.
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 std::function<QString()> appIcon = {}, QObject* parent = nullptr);
    ~FreedesktopNotifier() override;

    void show(const DesktopNotification& notification) override;
    void withdraw(const QString& id) override;
    QCoro::Task<bool> ownChimeWanted() override;

    // `text` with &, < and > written as entities (for body markup).
    static QString escapeMarkup(const QString& text);

    static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }
    static QString interface() { return QStringLiteral("org.freedesktop.Notifications"); }

private slots:
    // ActionInvoked(u id, s action_key) and NotificationClosed(u id, u reason).
    void onActionInvoked(const QDBusMessage& signal);
    void onNotificationClosed(const QDBusMessage& signal);

private:
    // The server's capabilities, asked once; none when no server answered.
    Deferred<std::optional<QStringList>> capabilities();
    QCoro::Task<> showWhenKnown(DesktopNotification notification);
    void send(const DesktopNotification& notification);
    void onNotifyAnswered(QDBusPendingCallWatcher* call, const DesktopNotification& notification,
                          quint64 server);
    void closeOnServer(uint serverId);
    // Another server took the name, or it went: what the old one was told
    // and could do no longer holds.
    void forgetServer();
    QString appIcon();

    struct Shown {
        QString id;
        QString tag;
    };

    QDBusConnection _bus;
    std::function<QString()> _appIconSource;
    std::optional<QString> _appIcon;
    std::optional<Deferred<std::optional<QStringList>>> _capabilities;
    std::optional<QStringList> _knownCapabilities;       // of the server that holds the name now
    quint64 _server = 0;                                 // bumped whenever the name changes hands
    QHash<uint, Shown> _shown;                           // by the server's id
    QHash<QString, uint> _serverIdByTag;                 // the server's id of each tag's latest
    QSet<QString> _waiting;                              // ids waiting for the capabilities
    QHash<QString, QString> _inFlight;                   // tag -> id of the Notify on its way
    QHash<QString, QList<DesktopNotification>> _queued;  // per tag, behind the one in flight
    QStringList _withdrawnInFlight;  // ids withdrawn before the server named them
    QDBusServiceWatcher* _watcher = nullptr;
    std::shared_ptr<bool> _gone = std::make_shared<bool>(false);
};

}  // namespace talvek

#include "platform/linux/freedesktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

#include "core/async/task.h"
#include "core/utils/log_categories.h"

namespace talvek {

namespace {

// A server that does not answer within these is taken for none.
constexpr int kCallTimeoutMs = 5000;
constexpr int kPropertyTimeoutMs = 2000;

// The desktop entry the desktop knows the program by (talvek.desktop).
const QString kDesktopEntry = QStringLiteral("talvek");

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, std::function<QString()> appIcon,
                                         QObject* parent)
    : DesktopNotifier(parent), _bus(std::move(bus)), _appIconSource(std::move(appIcon)) {
    if (!_bus.isConnected()) return;
    // Naming the service makes the bus deliver these only from the owner of
    // the name: another program on the bus cannot click for the user.
    _bus.connect(service(), path(), interface(), QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(QDBusMessage)));
    _bus.connect(service(), path(), interface(), QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(QDBusMessage)));
    _watcher =
        new QDBusServiceWatcher(service(), _bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { forgetServer(); });
}

FreedesktopNotifier::~FreedesktopNotifier() {
    *_gone = true;
    // Whoever still waits for the server's answer hears "none" and returns.
    if (_capabilities) _capabilities->resolve(std::nullopt);
    if (_bus.isConnected()) {
        _bus.disconnect(service(), path(), interface(), QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(QDBusMessage)));
        _bus.disconnect(service(), path(), interface(), QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(QDBusMessage)));
    }
}

QString FreedesktopNotifier::escapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') {
            out += QStringLiteral("&amp;");
        } else if (c == u'<') {
            out += QStringLiteral("&lt;");
        } else if (c == u'>') {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}

QString FreedesktopNotifier::appIcon() {
    if (!_appIcon) _appIcon = _appIconSource ? _appIconSource() : QString();
    return *_appIcon;
}

Deferred<std::optional<QStringList>> FreedesktopNotifier::capabilities() {
    if (_capabilities) return *_capabilities;
    Deferred<std::optional<QStringList>> query;
    _capabilities = query;
    const QDBusMessage call = QDBusMessage::createMethodCall(service(), path(), interface(),
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, kCallTimeoutMs), this);
    const quint64 server = _server;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, query, server]() mutable {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                std::optional<QStringList> found;
                if (reply.isError()) {
                    qCDebug(lcNotifications) << "no notification service:" << reply.error().name()
                                             << reply.error().message();
                    // Asked again at the next notification: a server may
                    // start later.
                    if (server == _server && _capabilities && _capabilities->sameAs(query)) {
                        _capabilities.reset();
                    }
                } else {
                    found = reply.value();
                    if (server == _server) _knownCapabilities = found;
                }
                query.resolve(found);
            });
    return query;
}

void FreedesktopNotifier::show(const DesktopNotification& notification) {
    detach(showWhenKnown(notification), lcNotifications);
}

QCoro::Task<> FreedesktopNotifier::showWhenKnown(DesktopNotification notification) {
    auto gone = _gone;
    _waiting.insert(notification.id);
    const std::optional<QStringList> known = co_await capabilities();
    if (*gone) co_return;
    // Withdrawn meanwhile: never shown.
    if (!_waiting.remove(notification.id)) co_return;
    if (!known) {
        qCDebug(lcNotifications) << "notification not shown: no notification service";
        co_return;
    }
    send(notification);
}

void FreedesktopNotifier::send(const DesktopNotification& n) {
    // What the body means depends on the server that shows it.
    if (!_knownCapabilities) {
        detach(showWhenKnown(n), lcNotifications);
        return;
    }
    if (_inFlight.contains(n.tag)) {
        // It replaces the one on its way, so it waits for that one's id.
        _queued[n.tag].append(n);
        return;
    }
    const QStringList& can = *_knownCapabilities;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    if (n.chime && can.contains(QStringLiteral("sound"))) {
        // The server plays sounds itself (and keeps quiet when the user
        // asked it to): it gets the chime and decides.
        if (n.soundFile.isEmpty()) {
            hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        } else {
            hints.insert(QStringLiteral("sound-file"), n.soundFile);
        }
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    const QString body =
        can.contains(QStringLiteral("body-markup")) ? escapeMarkup(n.body) : n.body;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service(), path(), interface(), QStringLiteral("Notify"));
    call << QStringLiteral("岚舟") << _serverIdByTag.value(n.tag, 0u) << appIcon() << n.title
         << body << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << hints
         << qint32(-1);
    _inFlight.insert(n.tag, n.id);
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, kCallTimeoutMs), this);
    const quint64 server = _server;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, n, server](QDBusPendingCallWatcher* answered) {
                onNotifyAnswered(answered, n, server);
            });
}

void FreedesktopNotifier::onNotifyAnswered(QDBusPendingCallWatcher* call,
                                           const DesktopNotification& n, quint64 server) {
    call->deleteLater();
    _inFlight.remove(n.tag);
    const bool withdrawn = _withdrawnInFlight.removeAll(n.id) > 0;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        qCDebug(lcNotifications) << "notification not shown:" << reply.error().name()
                                 << reply.error().message();
    } else if (server == _server) {
        const uint id = reply.value();
        const uint previous = _serverIdByTag.value(n.tag, 0u);
        if (previous != 0 && previous != id) _shown.remove(previous);
        if (withdrawn) {
            _serverIdByTag.remove(n.tag);
            _shown.remove(id);
            closeOnServer(id);
        } else {
            _serverIdByTag.insert(n.tag, id);
            _shown.insert(id, Shown{n.id, n.tag});
        }
    }
    const auto queued = _queued.find(n.tag);
    if (queued != _queued.end()) {
        const DesktopNotification next = queued->takeFirst();
        if (queued->isEmpty()) _queued.erase(queued);
        send(next);
    }
}

void FreedesktopNotifier::withdraw(const QString& id) {
    if (_waiting.remove(id)) return;
    for (auto it = _queued.begin(); it != _queued.end();) {
        it->removeIf([&id](const DesktopNotification& n) { return n.id == id; });
        it = it->isEmpty() ? _queued.erase(it) : std::next(it);
    }
    for (auto it = _inFlight.cbegin(); it != _inFlight.cend(); ++it) {
        if (it.value() == id) {
            _withdrawnInFlight.append(id);
            return;
        }
    }
    for (auto it = _shown.begin(); it != _shown.end(); ++it) {
        if (it->id != id) continue;
        const uint serverId = it.key();
        if (_serverIdByTag.value(it->tag) == serverId) _serverIdByTag.remove(it->tag);
        _shown.erase(it);
        closeOnServer(serverId);
        return;
    }
}

void FreedesktopNotifier::closeOnServer(uint serverId) {
    QDBusMessage call = QDBusMessage::createMethodCall(service(), path(), interface(),
                                                       QStringLiteral("CloseNotification"));
    call << serverId;
    _bus.send(call);
}

void FreedesktopNotifier::onActionInvoked(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    if (args.size() < 2 || args[1].toString() != u"default") return;
    const auto it = _shown.constFind(args[0].toUInt());
    if (it != _shown.constEnd()) emit activated(it->id);
}

void FreedesktopNotifier::onNotificationClosed(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    if (args.isEmpty()) return;
    const uint serverId = args[0].toUInt();
    if (!_shown.contains(serverId)) return;
    qCDebug(lcNotifications) << "notification closed, reason" << args.value(1).toUInt();
    const Shown gone = _shown.take(serverId);
    if (_serverIdByTag.value(gone.tag) == serverId) _serverIdByTag.remove(gone.tag);
    emit closed(gone.id);
}

void FreedesktopNotifier::forgetServer() {
    ++_server;
    _capabilities.reset();
    _knownCapabilities.reset();
    _serverIdByTag.clear();
    const QList<Shown> shown = _shown.values();
    _shown.clear();
    for (const Shown& s : shown) emit closed(s.id);
}

QCoro::Task<bool> FreedesktopNotifier::ownChimeWanted() {
    auto gone = _gone;
    const std::optional<QStringList> known = co_await capabilities();
    if (*gone) co_return false;
    // No server: the program's own chime is all there is.
    if (!known) co_return true;
    if (known->contains(QStringLiteral("sound"))) co_return false;
    // Servers that can hold notifications back say so in this property;
    // one without it, or that does not answer, is taken as not holding back.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service(), path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << interface() << QStringLiteral("Inhibited");
    QDBusPendingCall pending = _bus.asyncCall(get, kPropertyTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (*gone) co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return true;
    const QVariant inhibited =
        qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    co_return !inhibited.toBool();
}

}  // namespace talvek

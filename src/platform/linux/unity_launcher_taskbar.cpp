#include "platform/linux/unity_launcher_taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace talvek {

UnityLauncherTaskbar::UnityLauncherTaskbar(QString desktopId) : _desktopId(std::move(desktopId)) {}

void UnityLauncherTaskbar::setOverlayIcon(const QString&, int count, const QString&) {
    send(count, count > 0);
}

void UnityLauncherTaskbar::resetOverlayIcon() {
    send(0, false);
}

void UnityLauncherTaskbar::send(qint64 count, bool visible) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No session bus (a bare console, some tests): nothing to tell.
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), visible);
    signal << appUri() << properties;
    bus.send(signal);
}

}  // namespace talvek

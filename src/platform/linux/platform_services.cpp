#include "platform/platform_services.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/utils/log_categories.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/linux_chime_player.h"
#include "platform/linux/unity_launcher_taskbar.h"
#include "platform/qt/qt_file_picker.h"
#include "platform/qt/qt_image_clipboard.h"

namespace talvek {

namespace {

// The program's icon as a file a notification server can read: the one
// compiled in, kept in the user's cache directory. Without it, the icon's
// name in the icon theme.
QString notificationIcon() {
    QFile bundled(QStringLiteral(":/assets/images/app_icon.png"));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!dir.isEmpty() && bundled.open(QIODevice::ReadOnly) && QDir().mkpath(dir)) {
        const QByteArray png = bundled.readAll();
        const QString path = dir + QStringLiteral("/notification-icon.png");
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == png) return path;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit()) {
            return path;
        }
        qCDebug(lcNotifications) << "notification icon not written:" << file.errorString();
    }
    return QStringLiteral("talvek");
}

}  // namespace

PlatformServices createPlatformServices(QWidget*) {
    // Docks follow the launcher-entry protocol by the desktop entry's name,
    // not by window.
    return {std::make_shared<UnityLauncherTaskbar>(), std::make_shared<QtFilePicker>(),
            std::make_shared<QtImageClipboard>(),
            std::make_shared<FreedesktopNotifier>(QDBusConnection::sessionBus(), notificationIcon),
            std::make_shared<LinuxChimePlayer>()};
}

}  // namespace talvek

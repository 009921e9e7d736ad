#include "platform/win/tray_notifier.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <utility>

#include "core/utils/log_categories.h"
#include "platform/win/native/notification_state.h"

namespace talvek {

TrayNotifier::TrayNotifier(QObject* parent) : DesktopNotifier(parent) {}

TrayNotifier::~TrayNotifier() {
    delete _tray;
}

void TrayNotifier::show(const DesktopNotification& n) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCDebug(lcNotifications) << "notification not shown: no notification area";
        return;
    }
    if (!_tray) {
        _tray = new QSystemTrayIcon(QGuiApplication::windowIcon());
        _tray->setToolTip(QStringLiteral("岚舟"));
        connect(_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!_lastId.isEmpty()) emit activated(std::exchange(_lastId, QString()));
        });
        _tray->show();
    }
    // The message replaces the one before it, so that one can no longer be
    // clicked.
    if (!_lastId.isEmpty()) emit closed(_lastId);
    _lastId = n.id;
    // The text is shown as it is (no markup); the chime is the program's.
    _tray->showMessage(n.title, n.body, QGuiApplication::windowIcon());
}

void TrayNotifier::withdraw(const QString& id) {
    // A shown message cannot be taken back; a click on it no longer counts.
    if (id == _lastId) _lastId.clear();
}

QCoro::Task<bool> TrayNotifier::ownChimeWanted() {
    co_return win::acceptsNotifications();
}

}  // namespace talvek

#pragma once

#include <QPointer>
#include <QString>

#include "platform/desktop_notifier.h"

class QSystemTrayIcon;

namespace talvek {

// Desktop notifications on Windows: the notification-area icon's message
// (QSystemTrayIcon::showMessage), which Windows 10 and 11 show as a toast.
// One message shows at a time; a click on it (messageClicked) reports the
// notification shown last, which is the one on screen. The icon appears
// with the first notification and stays for the run. While the user's
// notification state holds notifications back (quiet hours, Focus Assist,
// a presentation, a full-screen program), no chime of the program's own.
class TrayNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    explicit TrayNotifier(QObject* parent = nullptr);
    ~TrayNotifier() override;

    void show(const DesktopNotification& notification) override;
    void withdraw(const QString& id) override;
    QCoro::Task<bool> ownChimeWanted() override;

private:
    QPointer<QSystemTrayIcon> _tray;
    QString _lastId;  // the message on screen, if any
};

}  // namespace talvek

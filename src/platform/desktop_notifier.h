#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace talvek {

// One notification as the desktop is asked to show it.
struct DesktopNotification {
    QString id;     // what activated() and closed() report for it
    QString tag;    // a later notification with the same tag replaces this one
    QString title;  // plain text
    QString body;   // plain text; the notifier escapes it where the desktop reads markup
    // A chime is due with this notification (else it stays silent), and the
    // WAV file that a desktop playing sounds itself may play (empty: its own
    // new-message sound).
    bool chime = false;
    QString soundFile;

    bool operator==(const DesktopNotification&) const = default;
};

// The desktop's notification service. Every call returns at once and never
// fails: a desktop without the service, or one that errors, shows nothing.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotifier() override = default;

    virtual void show(const DesktopNotification& notification) = 0;
    // Takes a shown notification off the screen (unknown ids are ignored).
    virtual void withdraw(const QString& id) = 0;
    // Whether the program should play its own chime now: false while the
    // desktop holds notifications back (do not disturb) or plays their
    // sounds itself; true when it cannot tell.
    virtual QCoro::Task<bool> ownChimeWanted() = 0;

signals:
    // The user clicked the notification.
    void activated(const QString& id);
    // The notification left the screen (expired, dismissed, withdrawn).
    void closed(const QString& id);
};

// Shows nothing (no desktop service, tests).
class NullDesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    using DesktopNotifier::DesktopNotifier;
    void show(const DesktopNotification&) override {}
    void withdraw(const QString&) override {}
    QCoro::Task<bool> ownChimeWanted() override { co_return true; }
};

}  // namespace talvek

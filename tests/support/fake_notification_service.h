#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace talvek::test {

// A freedesktop notification server for tests, on a connection of its own
// to the (test's private) session bus: it records every Notify and
// CloseNotification, announces the capabilities it is given, answers the
// Inhibited property when asked to have one, and clicks or closes
// notifications on the test's word.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ isInhibited)

public:
    struct Request {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;  // what the server answered
    };

    QList<Request> notifies;
    QList<uint> closed;  // CloseNotification calls
    int capabilityQueries = 0;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool inhibited = false;
    bool failing = false;  // every method answers with an error

    // Claims the name on a new connection; `withInhibited`: the server has
    // the Inhibited property (not all do).
    bool start(const QString& address, bool withInhibited = false);
    // Gives the name up and leaves the bus.
    void stop();
    ~FakeNotificationService() override;

    // What the user does to notification `id` on the desktop.
    void click(uint id, const QString& action = QStringLiteral("default"));
    void dismiss(uint id);

    bool isInhibited() const { return inhibited; }

public slots:  // the server's interface
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QString _name;
    uint _nextId = 1;
};

}  // namespace talvek::test

/*
 * Plays the desktop's notification server over a real D-Bus connection: start() puts this object
 * on the bus, the bus calls the slots, and what they record stays for the test to read. click()
 * and dismiss() send signals the other way, as a user's actions would. The connection name made in
 * start() is how stop() finds the same connection again.
 */
#include "support/fake_notification_service.h"

#include <QDBusError>
#include <QUuid>

namespace talvek::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

bool FakeNotificationService::start(const QString& address, bool withInhibited) {
    _name = QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection bus = QDBusConnection::connectToBus(address, _name);
    if (!bus.isConnected()) return false;
    QDBusConnection::RegisterOptions options =
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    if (withInhibited) options |= QDBusConnection::ExportAllProperties;
    // The object goes up before the name, so a client that sees the name appear already finds the
    // interface behind it. A failure here leaves _name set, so stop() still disconnects.
    return bus.registerObject(kPath, this, options) && bus.registerService(kService);
}

void FakeNotificationService::stop() {
    if (_name.isEmpty()) return;
    QDBusConnection bus(_name);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(_name);
    _name.clear();
}

FakeNotificationService::~FakeNotificationService() {
    stop();
}

void FakeNotificationService::click(uint id, const QString& action) {
    emit ActionInvoked(id, action);
}

void FakeNotificationService::dismiss(uint id) {
    // In the notification specification 2 means dismissed by the user, and 3, sent from
    // CloseNotification, means closed by a call.
    emit NotificationClosed(id, 2);
}

QStringList FakeNotificationService::GetCapabilities() {
    ++capabilityQueries;
    // sendErrorReply marks the call as answered, so the list returned below is not sent as a
    // second reply.
    if (failing) sendErrorReply(QDBusError::Failed, QStringLiteral("broken"));
    return capabilities;
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId,
                                     const QString& appIcon, const QString& summary,
                                     const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expireTimeout) {
    if (failing) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("broken"));
        return 0;
    }
    // A replacement keeps its id: the first new notification gets 1, replacing 1 answers 1 again,
    // and the next new one gets 2.
    const uint id = replacesId != 0 ? replacesId : _nextId++;
    notifies.append(
        {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationService::CloseNotification(uint id) {
    closed.append(id);
    emit NotificationClosed(id, 3);
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version,
                                                      QString& specVersion) {
    vendor = QStringLiteral("talvek tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

}  // namespace talvek::test

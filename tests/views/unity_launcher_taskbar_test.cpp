/*
 * Checks the Update signals that UnityLauncherTaskbar sends over the session bus when a badge is
 * set and then reset. initTestCase subscribes onUpdate, which collects the messages, and
 * countAndVisibility reads them by position, so it counts on one signal per call.
 */
#include <QtTest>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include "platform/linux/unity_launcher_taskbar.h"
#include "support/suite_skip.h"

using namespace talvek;

// The launcher entry's Update signal as a dock on the session bus sees it.
class UnityLauncherTaskbarTest : public QObject {
    Q_OBJECT

public:
    QList<QDBusMessage> updates;

public slots:
    void onUpdate(const QDBusMessage& message) { updates << message; }

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected()) TALVEK_SKIP_SUITE("no session bus here");
        // The slot is looked up by its text, so onUpdate must remain a slot with this signature.
        QVERIFY(QDBusConnection::sessionBus().connect(
            QString(), UnityLauncherTaskbar::objectPath(),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), this,
            SLOT(onUpdate(QDBusMessage))));
    }

    void countAndVisibility() {
        UnityLauncherTaskbar taskbar;
        taskbar.setOverlayIcon(QStringLiteral("assets/icons/badge_more.ico"), 250,
                               QStringLiteral("有 250 条未读消息"));
        // The signal arrives only while events are processed, so this waits instead of comparing
        // once.
        QTRY_COMPARE(updates.size(), 1);
        const QList<QVariant> args = updates[0].arguments();
        QCOMPARE(args.value(0).toString(), QStringLiteral("application://talvek.desktop"));
        // A map inside a D-Bus variant arrives still marshalled; qdbus_cast unpacks it.
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(1));
        QCOMPARE(properties.value(QStringLiteral("count")).toLongLong(), 250);
        QCOMPARE(properties.value(QStringLiteral("count-visible")).toBool(), true);

        taskbar.resetOverlayIcon();
        QTRY_COMPARE(updates.size(), 2);
        const QVariantMap cleared = qdbus_cast<QVariantMap>(updates[1].arguments().value(1));
        QCOMPARE(cleared.value(QStringLiteral("count-visible")).toBool(), false);
    }
};

QTEST_MAIN(UnityLauncherTaskbarTest)
#include "unity_launcher_taskbar_test.moc"

// The freedesktop notifier against a fake notification server on a private
// session bus.

#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "platform/linux/freedesktop_notifier.h"
#include "support/fake_notification_service.h"
#include "support/private_session_bus.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeNotificationService;

namespace {

// Set by main before the tests run and owned there; the fixtures take the bus address from it.
test::PrivateSessionBus* privateBus = nullptr;

// The tag names the conversation, the id the single notification. The title is the same for all,
// so the tests tell requests apart by body, position or id.
DesktopNotification note(const QString& id, const QString& tag, const QString& body = "hello",
                         bool chime = false, const QString& soundFile = {}) {
    return DesktopNotification{id, tag, QStringLiteral("Bob"), body, chime, soundFile};
}

// Runs the asynchronous question to its end. No value counts as false, so a test that expects true
// also fails when no answer came.
bool ownChime(FreedesktopNotifier& notifier) {
    return test::run(notifier.ownChimeWanted()).value.value_or(false);
}

// A server with `capabilities` (added to the basic ones) and a notifier that
// talks to it.
struct Desktop {
    FakeNotificationService server;
    std::unique_ptr<FreedesktopNotifier> notifier;
    // Both spies record the notification's id as their first argument. They are pointers because
    // they can be made only once the notifier exists.
    QSignalSpy* activated = nullptr;
    QSignalSpy* closed = nullptr;

    explicit Desktop(const QStringList& capabilities = {}, bool withInhibited = false) {
        // Set before the notifier is made: it asks for the capabilities once and keeps the answer,
        // so a later change would go unseen.
        server.capabilities += capabilities;
        // qFatal, because the QVERIFY macros leave a function by returning and would let a
        // half-built fixture go on into the test.
        if (!server.start(privateBus->address(), withInhibited)) qFatal("fake server not started");
        notifier = std::make_unique<FreedesktopNotifier>(
            QDBusConnection::sessionBus(), [] { return QStringLiteral("/icons/talvek.png"); });
        activated = new QSignalSpy(notifier.get(), &DesktopNotifier::activated);
        closed = new QSignalSpy(notifier.get(), &DesktopNotifier::closed);
    }
    // Taken down in reverse: the spies before the notifier they watch, and the notifier before the
    // server it talks to.
    ~Desktop() {
        delete activated;
        delete closed;
        notifier.reset();
        server.stop();
    }
};

}  // namespace

// Most tests build a Desktop of their own, so ids, requests and remembered conversations don't
// carry over from one to the next. Those about a missing, failing or changing server handle the
// servers themselves, since there one notifier has to outlive them.
class FreedesktopNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The notifier talks to the process's session bus: it must be ours.
        FakeNotificationService probe;
        // The server starts through the private bus's address and is then looked up through
        // sessionBus(). Finding it there shows that both lead to the same bus.
        QVERIFY(probe.start(privateBus->address()));
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            FreedesktopNotifier::service()));
    }

    void aNotificationAsTheServerGetsIt() {
        Desktop d;
        d.notifier->show(note("n0_1", "p:bob", "<b>x</b> & y"));
        // show() returns before the request is delivered, so the test has to run the event loop
        // until it arrives.
        QTRY_COMPARE(d.server.notifies.size(), 1);
        const FakeNotificationService::Request& n = d.server.notifies[0];
        QCOMPARE(n.appName, QStringLiteral("岚舟"));
        // In the notification protocol 0 asks for a new notification; another number names the one
        // to replace.
        QCOMPARE(n.replacesId, 0u);
        QCOMPARE(n.appIcon, QStringLiteral("/icons/talvek.png"));
        QCOMPARE(n.summary, QStringLiteral("Bob"));
        // No markup on this server: the text goes as it is.
        QCOMPARE(n.body, QStringLiteral("<b>x</b> & y"));
        // Actions come in pairs of key and label. "default" is the key a server reports for a
        // click on the notification itself.
        QCOMPARE(n.actions, (QStringList{"default", "打开"}));
        QCOMPARE(n.hints.value("desktop-entry").toString(), QStringLiteral("talvek"));
        QCOMPARE(n.hints.value("category").toString(), QStringLiteral("im.received"));
        QCOMPARE(n.hints.value("suppress-sound").toBool(), true);
        QVERIFY(!n.hints.contains("sound-file"));
        // -1 leaves it to the server how long the notification stays.
        QCOMPARE(n.expireTimeout, -1);
    }

    void markupIsEscapedWhereTheServerReadsIt_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("bold") << "<b>x</b>"
                              << "&lt;b&gt;x&lt;/b&gt;";
        // The quotation marks stay as they are; just the ampersand and the angle brackets are
        // replaced.
        QTest::newRow("picture") << "<img src=\"http://example.invalid/x.png\">"
                                 << "&lt;img src=\"http://example.invalid/x.png\"&gt;";
        QTest::newRow("link") << "<a href=\"http://example.invalid\">go</a>"
                              << "&lt;a href=\"http://example.invalid\"&gt;go&lt;/a&gt;";
        // A "&lt;" typed by the user must show as those four characters, so its ampersand is
        // escaped too. Escaping the brackets before the ampersands would spoil the last one: "<"
        // would end as "&amp;lt;".
        QTest::newRow("entity") << "&lt; is <"
                                << "&amp;lt; is &lt;";
        QTest::newRow("plain") << "你好 world"
                               << "你好 world";
    }
    void markupIsEscapedWhereTheServerReadsIt() {
        QFETCH(QString, body);
        QFETCH(QString, escaped);
        Desktop d({QStringLiteral("body-markup")});
        d.notifier->show(note("n0_1", "p:bob", body));
        QTRY_COMPARE(d.server.notifies.size(), 1);
        QCOMPARE(d.server.notifies[0].body, escaped);
        // The capability covers the body alone, so the summary goes out as plain text.
        QCOMPARE(d.server.notifies[0].summary, QStringLiteral("Bob"));
    }

    void capabilitiesAreAskedOnce() {
        Desktop d;
        d.notifier->show(note("n0_1", "p:bob"));
        // The second comes before the answer about the capabilities can have arrived, so both must
        // share the one query. The third, and the question about the chime, use the remembered
        // answer.
        d.notifier->show(note("n1_1", "p:carol"));
        QTRY_COMPARE(d.server.notifies.size(), 2);
        d.notifier->show(note("n2_1", "p:dave"));
        QVERIFY(ownChime(*d.notifier));
        QTRY_COMPARE(d.server.notifies.size(), 3);
        QCOMPARE(d.server.capabilityQueries, 1);
    }

    void aLaterOneOfTheSameConversationReplacesTheEarlier() {
        Desktop d;
        // The second is asked for before the server named the first.
        d.notifier->show(note("n0_1", "p:bob", "one"));
        d.notifier->show(note("n1_1", "p:bob", "two"));
        d.notifier->show(note("n2_1", "p:carol", "three"));
        // Three requests, as a replacement is a request too. "two" needs the id of "one" and so
        // has to wait for the server's answer, while "three" waits for nobody and may overtake it.
        // Hence the search by body below.
        QTRY_COMPARE(d.server.notifies.size(), 3);
        QCOMPARE(d.server.notifies[0].body, QStringLiteral("one"));
        QCOMPARE(d.server.notifies[0].replacesId, 0u);
        const auto two = std::find_if(d.server.notifies.begin(), d.server.notifies.end(),
                                      [](const auto& n) { return n.body == u"two"; });
        QCOMPARE(two->replacesId, d.server.notifies[0].id);
        const auto three = std::find_if(d.server.notifies.begin(), d.server.notifies.end(),
                                        [](const auto& n) { return n.body == u"three"; });
        // Carol's is another conversation, so it replaces nothing.
        QCOMPARE(three->replacesId, 0u);
        // The replacement is what a click on it opens.
        d.server.click(d.server.notifies[0].id);
        QTRY_COMPARE(d.activated->size(), 1);
        QCOMPARE(d.activated->at(0).at(0).toString(), QStringLiteral("n1_1"));
    }

    void onlyTheServersClickOnOurNotificationCounts() {
        Desktop d;
        d.notifier->show(note("n0_1", "p:bob"));
        QTRY_COMPARE(d.server.notifies.size(), 1);
        const uint id = d.server.notifies[0].id;
        // Another program on the bus sends the same signal: not the server.
        QDBusConnection other =
            QDBusConnection::connectToBus(privateBus->address(), QStringLiteral("spoofer"));
        // Path, interface, signal name, id and action all match a real click, so the sender is the
        // one thing left to tell them apart.
        QDBusMessage spoof = QDBusMessage::createSignal(
            FreedesktopNotifier::path(), FreedesktopNotifier::interface(), "ActionInvoked");
        spoof << id << QStringLiteral("default");
        QVERIFY(other.send(spoof));
        d.server.click(id, QStringLiteral("reply"));  // not a click on the notification itself
        d.server.click(id + 100);                     // not ours
        d.server.click(id);
        QTRY_COMPARE(d.activated->size(), 1);
        // Gives a wrongly accepted signal time to show up as a second activation before the count
        // is read again.
        QTest::qWait(100);
        QCOMPARE(d.activated->size(), 1);
        QCOMPARE(d.activated->at(0).at(0).toString(), QStringLiteral("n0_1"));
        // Qt keeps a named connection until it is removed by name, even after the variable is
        // gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("spoofer"));
    }

    void aClosedNotificationIsForgotten() {
        Desktop d;
        d.notifier->show(note("n0_1", "p:bob"));
        d.notifier->show(note("n1_1", "p:carol"));
        QTRY_COMPARE(d.server.notifies.size(), 2);
        d.server.dismiss(d.server.notifies[0].id);
        // A dismissal on the server's side is passed on with the program's own id, not the
        // server's number.
        QTRY_COMPARE(d.closed->size(), 1);
        QCOMPARE(d.closed->at(0).at(0).toString(), QStringLiteral("n0_1"));
        // A click on a notification that is already closed must open nothing; the count of
        // activations is checked below.
        d.server.click(d.server.notifies[0].id);
        // A new one for bob starts afresh instead of replacing the closed one.
        d.notifier->show(note("n2_1", "p:bob"));
        QTRY_COMPARE(d.server.notifies.size(), 3);
        QCOMPARE(d.server.notifies[2].replacesId, 0u);
        QCOMPARE(d.activated->size(), 0);

        // Withdrawing goes by the program's id, and the server must be told to close the number it
        // gave to that notification.
        d.notifier->withdraw(QStringLiteral("n1_1"));
        QTRY_COMPARE(d.server.closed, QList<uint>{d.server.notifies[1].id});
    }

    void withdrawnBeforeItReachedTheServerNeverShows() {
        Desktop d;
        d.notifier->show(note("n0_1", "p:bob"));
        // The event loop has not run since show(), so the request is still waiting and can be
        // dropped. Carol's is then the first to arrive, and there is no id to close.
        d.notifier->withdraw(QStringLiteral("n0_1"));
        d.notifier->show(note("n1_1", "p:carol", "carol"));
        QTRY_COMPARE(d.server.notifies.size(), 1);
        QCOMPARE(d.server.notifies[0].body, QStringLiteral("carol"));
        QCOMPARE(d.server.notifies[0].replacesId, 0u);
        QVERIFY(d.server.closed.isEmpty());
        // Asked for, not yet answered: closed as soon as it has an id.
        d.notifier->show(note("n2_1", "p:dave"));
        QTRY_COMPARE(d.server.notifies.size(), 2);
        d.notifier->withdraw(QStringLiteral("n2_1"));
        QTRY_COMPARE(d.server.closed, QList<uint>{d.server.notifies[1].id});
    }

    // The chime belongs either to the server or to the program, so that it isn't heard twice. A
    // server with "sound" gets the file, or a named sound when there is no file, and the program
    // stays silent. Without that capability the server is told to be quiet and the program plays.
    // When no chime is due, the server is told to be quiet as well.
    void chimeHints_data() {
        QTest::addColumn<bool>("serverPlaysSounds");
        QTest::addColumn<bool>("chime");
        QTest::addColumn<QString>("soundFile");
        QTest::addColumn<QVariantMap>("hints");
        QTest::addColumn<bool>("ownChime");
        const QVariantMap quiet{{"suppress-sound", true}};
        QTest::newRow("server plays sounds, chime due")
            << true << true << "/tmp/talvek_notify_v1.wav"
            << QVariantMap{{"sound-file", "/tmp/talvek_notify_v1.wav"}} << false;
        QTest::newRow("server plays sounds, no file")
            << true << true << "" << QVariantMap{{"sound-name", "message-new-instant"}} << false;
        QTest::newRow("server plays sounds, no chime due") << true << false << "" << quiet << false;
        QTest::newRow("silent server, chime due")
            << false << true << "/tmp/talvek_notify_v1.wav" << quiet << true;
    }
    void chimeHints() {
        QFETCH(bool, serverPlaysSounds);
        QFETCH(bool, chime);
        QFETCH(QString, soundFile);
        QFETCH(QVariantMap, hints);
        QFETCH(bool, ownChime);
        Desktop d(serverPlaysSounds ? QStringList{"sound"} : QStringList{});
        d.notifier->show(note("n0_1", "p:bob", "hi", chime, soundFile));
        QTRY_COMPARE(d.server.notifies.size(), 1);
        QVariantMap sound = d.server.notifies[0].hints;
        // These two hints go with notifications of any kind. With them removed the whole map can
        // be compared, which also catches a sound hint that shouldn't be there.
        sound.remove("desktop-entry");
        sound.remove("category");
        QCOMPARE(sound, hints);
        // The :: reaches the helper function, which the local variable of the same name hides.
        QCOMPARE(::ownChime(*d.notifier), ownChime);
    }

    // Just a server that has the property and says it is inhibited silences the program's chime.
    // The last row sets the value but doesn't offer the property, so it must make no difference.
    void anInhibitedServerTakesTheChime_data() {
        QTest::addColumn<bool>("hasProperty");
        QTest::addColumn<bool>("inhibited");
        QTest::addColumn<bool>("ownChime");
        QTest::newRow("inhibited") << true << true << false;
        QTest::newRow("not inhibited") << true << false << true;
        QTest::newRow("no such property") << false << true << true;
    }
    void anInhibitedServerTakesTheChime() {
        QFETCH(bool, hasProperty);
        QFETCH(bool, inhibited);
        QFETCH(bool, ownChime);
        Desktop d({}, hasProperty);
        // Set after the notifier was made but before the question, so the value has to be read no
        // earlier than the question.
        d.server.inhibited = inhibited;
        QCOMPARE(::ownChime(*d.notifier), ownChime);
    }

    void noServerOrAFailingOneShowsNothingAndHoldsNothingUp() {
        // One notifier goes through all three stages: no server, a server that fails, and a server
        // that works.
        FreedesktopNotifier notifier;
        notifier.show(note("n0_1", "p:bob"));
        QVERIFY(ownChime(notifier));  // no server: the chime is the program's

        FakeNotificationService failing;
        failing.failing = true;
        QVERIFY(failing.start(privateBus->address()));
        notifier.show(note("n1_1", "p:bob"));
        QVERIFY(ownChime(notifier));
        // Time for a request that is still under way to arrive, so that the zero below means
        // something.
        QTest::qWait(100);
        QCOMPARE(failing.notifies.size(), 0);
        // Gives up the service name so that the next server can take it.
        failing.stop();

        // A server that comes later is asked, and shows what follows.
        FakeNotificationService later;
        later.capabilities << QStringLiteral("body-markup");
        QVERIFY(later.start(privateBus->address()));
        notifier.show(note("n2_1", "p:bob", "<i>"));
        // Exactly one: the two notifications from before are not kept and sent late. They never
        // got an id either, so this one replaces nothing although the conversation is the same.
        QTRY_COMPARE(later.notifies.size(), 1);
        QCOMPARE(later.notifies[0].body, QStringLiteral("&lt;i&gt;"));
        QCOMPARE(later.notifies[0].replacesId, 0u);
    }

    // A new server may read markup where the old one did not.
    void anotherServerIsAskedAgain() {
        FakeNotificationService plain;
        QVERIFY(plain.start(privateBus->address()));
        FreedesktopNotifier notifier;
        // This server offers no markup, so the text goes out unescaped. The notifier now remembers
        // both that answer and an id for bob, and must drop the two when the server changes.
        notifier.show(note("n0_1", "p:bob", "<b>"));
        QTRY_COMPARE(plain.notifies.size(), 1);
        QCOMPARE(plain.notifies[0].body, QStringLiteral("<b>"));
        plain.stop();
        FakeNotificationService markup;
        markup.capabilities << QStringLiteral("body-markup");
        QVERIFY(markup.start(privateBus->address()));
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            FreedesktopNotifier::service()));
        QTest::qWait(50);  // the name's change reaches the notifier
        notifier.show(note("n1_1", "p:bob", "<b>"));
        QTRY_COMPARE(markup.notifies.size(), 1);
        QCOMPARE(markup.notifies[0].body, QStringLiteral("&lt;b&gt;"));
        // The remembered id was given by the old server; on the new one it could name a different
        // notification.
        QCOMPARE(markup.notifies[0].replacesId, 0u);
    }
};

// Written out instead of QTEST_MAIN because the private bus has to be in place before anything
// calls sessionBus(): Qt opens that connection on first use and keeps it. The bus is declared
// before the test object and so outlives it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::PrivateSessionBus bus;
    if (!bus.start()) {
        qCritical("%s", qPrintable(bus.errorString()));
        return 1;
    }
    bus.becomeSessionBus();
    privateBus = &bus;
    FreedesktopNotifierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "freedesktop_notifier_test.moc"

// Notifications end to end: signed-in windows against the reference service,
// the freedesktop notifier against a fake notification server on a private
// session bus. What the server is asked to show, what the window is asked to
// do and how often the chime is asked for are what a user would meet.

#include <QtTest>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>

#include <memory>

#include "app/chat_pane.h"
#include "app/talvek_app.h"
#include "core/socket/socket_service.h"
#include "features/chat/views/chat_view.h"
#include "features/notifications/notification_sound.h"
#include "platform/chime_player.h"
#include "platform/linux/freedesktop_notifier.h"
#include "quiet_offscreen.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/notifications_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "support/fake_notification_service.h"
#include "support/fake_window_host.h"
#include "support/private_session_bus.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeNotificationService;
using talvek::test::ReferenceService;

namespace {

// Runs whole signed-in windows and checks both ends of each notification: messages are posted to
// the reference service over its API, and the outcome is read from the fake server's request list,
// the chime counter and the fake window host. main puts the private bus in place before the tests
// run, and initTestCase proves the client is on it and starts the service that the tests share.
// Each test then makes fresh accounts, starts its own notification server, builds a Window and
// waits until that window is linked and in the background. Only then does it send. Because
// delivery is asynchronous, tests wait for an expected event, and to show that nothing more
// happens they wait a little longer and count again.
constexpr int kWait = 15000;
// Not owned: it points at the bus that lives on main's stack, and is set before the tests run, so
// test code can use it without a null check.
test::PrivateSessionBus* privateBus = nullptr;

// Both ways of playing add to the same counter, so a test counts chimes without caring which one
// was used. playFile reports success, so a caller that falls back on failure counts one chime and
// not two.
class CountingChimePlayer final : public ChimePlayer {
public:
    int played = 0;
    bool playFile(const QString&) override {
        ++played;
        return true;
    }
    void playFallback() override { ++played; }
};

// A signed-in window in the background (as after a restart with a stored
// session), with the platform's notifier on the private bus and a chime
// player that counts.
struct Window {
    ReferenceService::Account account;
    // The graph and the app get a plain pointer to this member, so a Window has to stay where it
    // was built and the host has to outlive both of them.
    test::FakeWindowHost host;
    QTemporaryDir chimeDir;
    std::shared_ptr<CountingChimePlayer> chime = std::make_shared<CountingChimePlayer>();
    std::shared_ptr<FreedesktopNotifier> notifier;
    std::unique_ptr<Graph> graph;
    std::unique_ptr<TalvekApp> app;

    // The account is moved into the member first, so the body must read the member and not the
    // emptied parameter.
    explicit Window(ReferenceService::Account a) : account(std::move(a)) {
        notifier = std::make_shared<FreedesktopNotifier>(QDBusConnection::sessionBus(),
                                                         [] { return QStringLiteral("talvek"); });
        // The same chime object goes to the player provider and into NotificationSound, so a chime
        // is counted whichever of the two it comes through. The sound gets a temporary directory
        // of this window's own, which lets a test check the file named in a hint.
        graph = test::graphWithStoredSession(
            account, {desktopNotifierProvider.overrideWithValue(notifier),
                      chimePlayerProvider.overrideWithValue(chime),
                      notificationSoundProvider.overrideWithValue(
                          std::make_shared<NotificationSound>(chime, chimeDir.path())),
                      windowHostProvider.overrideWithValue(&host)});
        app = std::make_unique<TalvekApp>(*graph, &host);
        app->resize(1180, 760);
        app->show();
    }
    // The app was built on a reference to the graph, so it has to go first. The host, the chime
    // and its directory are members and are still alive while both are torn down.
    ~Window() {
        app.reset();
        graph.reset();
    }

    QString id() const { return QString::number(account.userId); }
    bool connected() const { return graph->read(socketServiceProvider)->connected(); }
    ConversationsController* list() const { return graph->notifier(conversationsProvider); }
    // Returns a copy, or nothing while the list has no value yet or holds no match. The kind is
    // compared along with the id, so a group with the same number as a user is not taken for that
    // user's chat.
    std::optional<Conversation> conversationWith(const QString& peerId,
                                                 bool isGroup = false) const {
        if (const ConversationList* all = list()->state().valueOrNull()) {
            for (const Conversation& c : *all) {
                if (c.isGroup == isGroup && c.targetId == peerId) return c;
            }
        }
        return std::nullopt;
    }
    // Empty both when there is no such conversation and when it has no last message, so comparing
    // it with a text inside a wait is fine before the list has loaded.
    std::optional<QString> lastMessageWith(const QString& peerId) const {
        const auto c = conversationWith(peerId);
        return c ? c->lastMessage : std::nullopt;
    }
    // Signed in, listed, linked, and the launch's bringing to the front
    // done; then the user turns to another window.
    bool readyInBackground(const QString& peerId) {
        // Vouches only for the one peer it is given; a test that needs a second conversation waits
        // for that itself.
        const bool ready = QTest::qWaitFor(
            [&] {
                return graph->exists(notificationCenterProvider) && connected() &&
                       conversationWith(peerId) && host.calls.contains("focus");
            },
            kWait);
        // Sent even if the wait ran out; the result is still false then. The provider is read
        // straight after the signal, so the change of focus has to be visible without another turn
        // of the event loop.
        emit host.blurred();
        return ready && !graph->read(windowFocusedProvider);
    }
    // Null while the current page has no chat pane or the pane shows no chat, so callers poll it.
    // It takes for granted that the app has a current page.
    ChatView* chatOnScreen() const {
        auto* pane = app->currentPage()->findChild<ChatPane*>();
        return pane ? pane->chatView() : nullptr;
    }
};

}  // namespace

class NotificationsE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;
    int accounts = 0;

    // The counter runs across all tests because they share one service: the first two calls for
    // alice and bob give the user names alice1 and bob2. The nickname stays without a number,
    // which is why the tests can expect a plain "bob" as the summary.
    ReferenceService::Account account(const QString& name) {
        const QString unique = QStringLiteral("%1%2").arg(name).arg(++accounts);
        return service->createSignedIn(unique, QJsonObject{{"nickname", name}});
    }
    bool befriend(const ReferenceService::Account& a, const ReferenceService::Account& b) {
        return service->befriend(a.userId, b.userId);
    }
    // Posts as the sender, using the sender's own token. True means the service accepted the
    // message, not that the receiver's window has it, so each test waits for the effect
    // afterwards.
    bool send(const ReferenceService::Account& from, const ReferenceService::Account& to,
              const QString& text) {
        const auto reply = service->call("POST", "/api/messages",
                                         QJsonObject{{"chatType", "private"},
                                                     {"receiverId", to.userId},
                                                     {"content", text},
                                                     {"messageType", "text"}},
                                         from.accessToken);
        return reply.ok();
    }
    // A server with these capabilities (beyond actions and body).
    std::unique_ptr<FakeNotificationService> desktop(const QStringList& capabilities = {},
                                                     bool withInhibited = false) {
        // The given capabilities are added to those the fake already has. A server that fails to
        // start comes back as null, which is why each test checks the pointer before building its
        // Window.
        auto server = std::make_unique<FakeNotificationService>();
        server->capabilities += capabilities;
        if (!server->start(privateBus->address(), withInhibited)) return nullptr;
        return server;
    }

private slots:
    void initTestCase() {
        test::quietOffscreen();
        // The client talks to the process's session bus: it must be ours.
        FakeNotificationService probe;
        // The probe is started by the private bus's address, while the next check looks for its
        // name through the client's own session bus. Finding it there shows that the two are the
        // same bus; otherwise the tests could send their notifications to a real desktop.
        QVERIFY(probe.start(privateBus->address()));
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            FreedesktopNotifier::service()));
        // Gives the service name up again, so that the server each test starts can take it.
        probe.stop();
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        // Set before any test builds a Window, so that the windows' clients find this service.
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void aMessageOffScreenIsNotifiedAndItsClickOpensTheChat() {
        const auto a = account("alice"), b = account("bob");
        QVERIFY(befriend(a, b));
        auto server = desktop();
        QVERIFY(server);
        Window alice(a);
        QVERIFY(alice.readyInBackground(QString::number(b.userId)));

        QVERIFY(send(b, a, QStringLiteral("晚上好")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 1; }, kWait));
        // The wait above ends at the first request, so a duplicate just behind it would go unseen.
        // The extra pause gives it time to arrive before the count is taken again.
        QTest::qWait(300);
        QCOMPARE(server->notifies.size(), 1);
        // A reference into the server's list, good only while no further request is added. This
        // test causes no second notification, so it can still be used after the click.
        const FakeNotificationService::Request& shown = server->notifies[0];
        QCOMPARE(shown.appName, QStringLiteral("岚舟"));
        QCOMPARE(shown.summary, QStringLiteral("bob"));
        QCOMPARE(shown.body, QStringLiteral("晚上好"));
        QCOMPARE(alice.chime->played, 1);
        QCOMPARE(alice.host.flashes, 1);
        const QString bobId = QString::number(b.userId);
        QCOMPARE(alice.conversationWith(bobId)->unreadCount, 1);

        // The launch has already left calls in the host's list. Remembering its length lets the
        // check below look only at what the click caused.
        const qsizetype callsBefore = alice.host.calls.size();
        server->click(shown.id);
        // The end of the flashing serves as the sign that the click was handled. The host calls,
        // the selection and the unread count are then checked with no further wait, so they must
        // be settled by that time; only the chat view may appear later.
        QVERIFY(QTest::qWaitFor([&] { return alice.host.flashStops == 1; }, kWait));
        QCOMPARE(alice.host.calls.mid(callsBefore), (QStringList{"show", "focus"}));
        QCOMPARE(alice.graph->read(railTabProvider), 0);
        QCOMPARE(alice.graph->read(selectedConversationProvider)->targetId, bobId);
        QCOMPARE(alice.conversationWith(bobId)->unreadCount, 0);
        QVERIFY(QTest::qWaitFor([&] { return alice.chatOnScreen() != nullptr; }, kWait));
        QCOMPARE(alice.chatOnScreen()->key(), (ChatKey{false, bobId}));
        // The clicked notification leaves the desktop.
        QVERIFY(QTest::qWaitFor([&] { return server->closed.contains(shown.id); }, kWait));
    }

    void nothingForTheChatOnScreenOrAMutedOne_andOneChimeForTwoMessages() {
        const auto a = account("alice"), b = account("bob"), c = account("carol");
        QVERIFY(befriend(a, b) && befriend(a, c));
        QVERIFY(send(c, a, QStringLiteral("first")));  // carol is listed too
        auto server = desktop();
        QVERIFY(server);
        Window alice(a);
        const QString bobId = QString::number(b.userId), carolId = QString::number(c.userId);
        QVERIFY(alice.readyInBackground(carolId));
        QVERIFY(QTest::qWaitFor([&] { return alice.conversationWith(bobId).has_value(); }, kWait));

        // Alice looks at bob's chat.
        emit alice.host.focused();
        // Being looked at takes both a focused window and a selected conversation. The selection
        // is never changed later in this test.
        alice.graph->notifier(selectedConversationProvider)->set(alice.conversationWith(bobId));
        QVERIFY(send(b, a, QStringLiteral("看得见")));
        // With no notification expected there is nothing on the server to wait for. The new last
        // message proves that the text reached the window, so the zero counted later is not just a
        // message still on its way.
        QVERIFY(QTest::qWaitFor([&] { return alice.lastMessageWith(bobId) == "看得见"; }, kWait));
        // Carol's chat is muted, and the window goes to the background.
        QVERIFY(!test::runVoid(alice.list()->setMuted(alice.conversationWith(carolId)->id, true)));
        // Only the focus goes; bob's chat stays selected. That is why his two messages at the end
        // of the test are notified although his was the last chat opened.
        emit alice.host.blurred();
        QVERIFY(send(c, a, QStringLiteral("悄悄话")));
        QVERIFY(QTest::qWaitFor([&] { return alice.lastMessageWith(carolId) == "悄悄话"; }, kWait));
        QTest::qWait(300);
        // Covers both messages at once: bob's, which was on screen, and carol's, which was muted.
        QCOMPARE(server->notifies.size(), 0);
        QCOMPARE(alice.chime->played, 0);

        // Muted in catch-up too.
        QSignalSpy reloaded(alice.list(), &ConversationsController::reloaded);
        QVERIFY(service
                    ->control("POST", "close-transport",
                              QJsonObject{{"userId", a.userId}, {"mode", "destroy"}})
                    .ok());
        // The next message must be sent while the link is down. Were it still up, the text could
        // arrive live and the catch-up path would not be tested.
        QVERIFY(QTest::qWaitFor([&] { return !alice.connected(); }, kWait));
        QVERIFY(send(c, a, QStringLiteral("还在吗")));
        QVERIFY(QTest::qWaitFor([&] { return reloaded.size() > 0; }, kWait));
        QCOMPARE(alice.lastMessageWith(carolId), std::optional<QString>("还在吗"));
        QTest::qWait(300);
        QCOMPARE(server->notifies.size(), 0);

        // Bob writes twice within a second while alice is away from his
        // chat: two notifications (the second in place of the first), one
        // chime.
        QVERIFY(send(b, a, QStringLiteral("一")));
        QVERIFY(send(b, a, QStringLiteral("二")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 2; }, kWait));
        // The fake records each request, including one that replaces another, so two entries here
        // mean one notification on the desktop whose text changed.
        QCOMPARE(server->notifies[0].body, QStringLiteral("一"));
        QCOMPARE(server->notifies[1].body, QStringLiteral("二"));
        QCOMPARE(server->notifies[1].replacesId, server->notifies[0].id);
        QVERIFY(QTest::qWaitFor([&] { return alice.chime->played == 1; }, kWait));
        QTest::qWait(300);
        QCOMPARE(alice.chime->played, 1);
    }

    void missedWhileTheLinkWasDownIsNotifiedOncePerConversation() {
        const auto a = account("alice"), b = account("bob"), c = account("carol");
        QVERIFY(befriend(a, b) && befriend(a, c));
        QVERIFY(send(b, a, QStringLiteral("earlier")));
        QVERIFY(send(c, a, QStringLiteral("earlier")));
        auto server = desktop();
        QVERIFY(server);
        Window alice(a);
        const QString bobId = QString::number(b.userId), carolId = QString::number(c.userId);
        // Attached before waiting for readiness, because the first reload can happen during that
        // wait and would otherwise be missed.
        QSignalSpy reloaded(alice.list(), &ConversationsController::reloaded);
        QVERIFY(alice.readyInBackground(carolId));
        // The first reload after the link came up is what later ones are
        // measured against.
        QVERIFY(QTest::qWaitFor([&] { return reloaded.size() >= 1; }, kWait));

        // Puts one notification and one chime on record before the link drops. Later counts start
        // from these, and bob's catch-up has to replace this very notification.
        QVERIFY(send(b, a, QStringLiteral("live")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 1; }, kWait));

        QVERIFY(service
                    ->control("POST", "close-transport",
                              QJsonObject{{"userId", a.userId}, {"mode", "destroy"}})
                    .ok());
        QVERIFY(QTest::qWaitFor([&] { return !alice.connected(); }, kWait));
        // Taken once the link is down and before anything is sent, so a higher count means a
        // reload that can contain the missed messages.
        const int reloadsBefore = int(reloaded.size());
        for (const QString& text : QStringList{"b1", "b2", "b3"}) QVERIFY(send(b, a, text));
        for (const QString& text : QStringList{"c1", "c2"}) QVERIFY(send(c, a, text));
        // If the link had returned early, some of the five messages could have been delivered live
        // and notified one by one, and the counts below would fail for a misleading reason.
        QVERIFY2(!alice.connected(), "the link came back before the messages were sent");

        QVERIFY(QTest::qWaitFor([&] { return reloaded.size() > reloadsBefore; }, kWait));
        // One live notification plus one for each of the two conversations makes three, although
        // five messages were missed.
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 3; }, kWait));
        QTest::qWait(300);
        QCOMPARE(server->notifies.size(), 3);
        QStringList caughtUp{server->notifies[1].summary + ":" + server->notifies[1].body,
                             server->notifies[2].summary + ":" + server->notifies[2].body};
        // The order in which the two conversations are notified is not part of what is tested, so
        // the pair is sorted before it is compared.
        caughtUp.sort();
        QCOMPARE(caughtUp, (QStringList{"bob:b3", "carol:c2"}));
        // Bob's catch-up takes the place of his live notification.
        const auto bobs = std::find_if(server->notifies.begin() + 1, server->notifies.end(),
                                       [](const auto& n) { return n.summary == u"bob"; });
        QCOMPARE(bobs->replacesId, server->notifies[0].id);
        // One chime for the live message and one for the whole catch-up, not one for each
        // conversation.
        QCOMPARE(alice.chime->played, 2);

        // The next reload finds nothing new.
        const int seen = int(reloaded.size());
        // Asks for a reload without breaking the link. Neither chat has been opened, so the missed
        // messages are still there and must be recognised as already notified.
        emit alice.graph->read(socketServiceProvider)->resyncSignal();
        QVERIFY(QTest::qWaitFor([&] { return reloaded.size() > seen; }, kWait));
        QTest::qWait(200);
        QCOMPARE(server->notifies.size(), 3);
    }

    void withoutDetailTheTextIsHidden_andWithNotificationsOffNothingAtAll() {
        const auto a = account("alice"), b = account("bob");
        QVERIFY(befriend(a, b));
        auto server = desktop();
        QVERIFY(server);
        Window alice(a);
        const QString bobId = QString::number(b.userId);
        QVERIFY(alice.readyInBackground(bobId));
        AppSettingsNotifier* settings = alice.graph->notifier(appSettingsProvider);

        settings->setNotifyDetail(false);
        QVERIFY(send(b, a, QStringLiteral("秘密")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 1; }, kWait));
        QCOMPARE(server->notifies[0].summary, QStringLiteral("bob"));
        // The general text stands in for the message, while the sender's name is still shown in
        // the summary.
        QCOMPARE(server->notifies[0].body, QStringLiteral("发来一条消息"));
        QVERIFY(QTest::qWaitFor([&] { return alice.chime->played == 1; }, kWait));

        settings->setNotify(false);
        // The first message may have made the window flash, so the counter is cleared to measure
        // the second one alone.
        alice.host.flashes = 0;
        QTest::qWait(1300);  // past the chime's spacing
        QVERIFY(send(b, a, QStringLiteral("不打扰")));
        // Shows that the message itself still arrives with notifications off; only then do
        // unchanged counts mean something.
        QVERIFY(QTest::qWaitFor([&] { return alice.lastMessageWith(bobId) == "不打扰"; }, kWait));
        QTest::qWait(300);
        QCOMPARE(server->notifies.size(), 1);
        QCOMPARE(alice.chime->played, 1);
        QCOMPARE(alice.host.flashes, 0);
    }

    void anotherAccountAfterSignOutIsNotifiedAfresh() {
        const auto a = account("alice"), b = account("bob"), c = account("carol");
        QVERIFY(befriend(a, b) && befriend(c, b));
        auto server = desktop();
        QVERIFY(server);
        Window alice(a);
        const QString bobId = QString::number(b.userId);
        QVERIFY(alice.readyInBackground(bobId));
        QVERIFY(send(b, a, QStringLiteral("给 alice")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 1; }, kWait));
        // Copied rather than referenced, because the server's list grows later in the test and the
        // id is needed up to the click near the end.
        const uint alicesNotification = server->notifies[0].id;

        // Signing out takes alice's notification off the desktop.
        QVERIFY(!test::runVoid(alice.graph->notifier(authControllerProvider)->logout()));
        QVERIFY(
            QTest::qWaitFor([&] { return server->closed.contains(alicesNotification); }, kWait));
        // Bob writes to carol before she signs in: that is on her list, not news.
        QVERIFY(send(b, c, QStringLiteral("你不在时")));

        // From here the same Window belongs to carol. Its account member still holds alice, so
        // only things read through the graph describe the user now signed in.
        AuthController* session = alice.graph->notifier(authControllerProvider);
        QVERIFY(
            test::run(session->loginWithPassword(c.username, c.password)).value.value_or(false));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return alice.graph->exists(notificationCenterProvider) && alice.connected() &&
                       alice.conversationWith(bobId);
            },
            kWait));
        // Carol's list, reloaded once more, holds bob's message as unread:
        // alice's memory of that conversation would make it news.
        QSignalSpy reloaded(alice.list(), &ConversationsController::reloaded);
        emit alice.graph->read(socketServiceProvider)->resyncSignal();
        QVERIFY(QTest::qWaitFor([&] { return reloaded.size() >= 1; }, kWait));
        QCOMPARE(alice.conversationWith(bobId)->unreadCount, 1);
        QTest::qWait(300);
        // The single request is still alice's own; carol's unread message from before her sign-in
        // has added none.
        QCOMPARE(server->notifies.size(), 1);

        // A click on alice's old notification opens nothing for carol.
        const qsizetype callsBefore = alice.host.calls.size();
        server->click(alicesNotification);
        // Neither the old click nor this message to alice should have a visible effect. The
        // message to carol sent after them is the event to wait for: once it is notified, a
        // reaction to the earlier two would normally have shown up as well.
        QVERIFY(send(b, a, QStringLiteral("alice 才看得到")));
        QVERIFY(send(b, c, QStringLiteral("给 carol")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 2; }, kWait));
        QCOMPARE(server->notifies[1].summary, QStringLiteral("bob"));
        QCOMPARE(server->notifies[1].body, QStringLiteral("给 carol"));
        // Zero means a new notification. Bob has the same id for both accounts, so a notification
        // remembered from alice's session would show up here as the one being replaced.
        QCOMPARE(server->notifies[1].replacesId, 0u);
        QTest::qWait(300);
        QCOMPARE(server->notifies.size(), 2);
        QCOMPARE(alice.host.calls.mid(callsBefore).count("show"), 0);
        QCOMPARE(alice.host.flashStops, 0);

        // The counterpart of the dead click above: a notification of the present session does open
        // the chat, so the earlier silence was not due to clicks being ignored altogether.
        server->click(server->notifies[1].id);
        QVERIFY(QTest::qWaitFor([&] { return alice.host.flashStops == 1; }, kWait));
        QCOMPARE(alice.graph->read(selectedConversationProvider)->targetId, bobId);
    }

    void whatTheDesktopCanDo_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("inhibited");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("soundHint");
        QTest::addColumn<int>("chimes");
        // Has to be the same text that the test sends, since a server without body markup is
        // expected to receive it unchanged.
        const QString markup = QStringLiteral("<b>x</b> <img src=\"http://127.0.0.1:9/x.png\">");
        // A server that reads markup must get the angle brackets escaped, so that <b> arrives as
        // &lt;b&gt; and the image is shown as text instead of being loaded. The quotation marks
        // stay as they are.
        QTest::newRow("body markup") << QStringList{"body-markup"} << false
                                     << "&lt;b&gt;x&lt;/b&gt; &lt;img "
                                        "src=\"http://127.0.0.1:9/x.png\"&gt;"
                                     << false << 1;
        QTest::newRow("plain text") << QStringList{} << false << markup << false << 1;
        // Here the desktop makes the sound: it is handed the file in a hint and the app's own
        // player stays at zero, so the user does not hear two chimes.
        QTest::newRow("plays sounds") << QStringList{"sound"} << false << markup << true << 0;
        // Inhibition silences the chime but does not hold back the request; the test still waits
        // for one notification in this row.
        QTest::newRow("inhibited") << QStringList{} << true << markup << false << 0;
    }
    void whatTheDesktopCanDo() {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, inhibited);
        QFETCH(QString, body);
        QFETCH(bool, soundHint);
        QFETCH(int, chimes);
        const auto a = account("alice"), b = account("bob");
        QVERIFY(befriend(a, b));
        // Each row's server is started with the inhibition support switched on, so the rows differ
        // only in the value set below and in their capabilities.
        auto server = desktop(capabilities, true);
        QVERIFY(server);
        server->inhibited = inhibited;
        Window alice(a);
        QVERIFY(alice.readyInBackground(QString::number(b.userId)));
        QVERIFY(send(b, a, QStringLiteral("<b>x</b> <img src=\"http://127.0.0.1:9/x.png\">")));
        QVERIFY(QTest::qWaitFor([&] { return server->notifies.size() == 1; }, kWait));
        QCOMPARE(server->notifies[0].body, body);
        const QVariantMap& hints = server->notifies[0].hints;
        QCOMPARE(hints.contains("sound-file"), soundHint);
        // The hint must name a file that really exists in this window's chime directory. Without
        // the sound capability the server is told to stay silent instead, because any chime then
        // comes from the app.
        if (soundHint) {
            QCOMPARE(hints.value("sound-file").toString(),
                     alice.chimeDir.filePath(NotificationSound::fileName()));
            QVERIFY(QFileInfo::exists(hints.value("sound-file").toString()));
        } else {
            QCOMPARE(hints.value("suppress-sound").toBool(), true);
        }
        // Two of the rows expect no chime at all, so there is nothing to wait for, and a late one
        // needs time to be counted.
        QTest::qWait(300);
        QCOMPARE(alice.chime->played, chimes);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    test::PrivateSessionBus bus;
    if (!bus.start()) {
        qCritical("%s", qPrintable(bus.errorString()));
        return 1;
    }
    // Has to come before the tests first ask Qt for the session bus, since Qt opens that
    // connection once and then keeps sharing it. The bus is declared ahead of the test object and
    // so outlives it.
    bus.becomeSessionBus();
    privateBus = &bus;
    NotificationsE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "notifications_e2e_test.moc"

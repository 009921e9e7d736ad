/*
 * Checks when a message becomes a desktop notification, a chime and a window flash, and what a
 * click on that notification does. A real conversations controller and a real notification centre
 * share one fake link, while the notifier, the chime player and the window only record what
 * reaches them. News arrives by two paths: live messages through receive, and reloaded lists whose
 * unread counts are compared with those recorded before. Both paths share the chime spacing and
 * the memory of what was already told. Settings, focus and selection are plain fixture fields read
 * through callbacks, so a test can change them between events.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "core/async/manual_clock.h"
#include "features/conversations/conversations_controller.h"
#include "features/notifications/notification_center.h"
#include "features/notifications/notification_sound.h"
#include "platform/chime_player.h"
#include "platform/desktop_notifier.h"
#include "support/fake_window_host.h"
#include "support/messaging_fakes.h"

using namespace talvek;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

const QString kMe = QStringLiteral("me");
// The common origin for times in milliseconds: listed conversations date from it, messages by
// default from 60 seconds later, and the clock starts 120 seconds later.
const qint64 kBase = 1'765'000'000'000LL;

// Keeps notifications in the order shown, so a test can take an id from the list and emit
// activated or closed with it, as the desktop would.
class RecordingNotifier final : public DesktopNotifier {
public:
    QList<DesktopNotification> shown;
    QStringList withdrawn;
    bool ownChime = true;  // what ownChimeWanted answers
    void show(const DesktopNotification& n) override { shown << n; }
    void withdraw(const QString& id) override { withdrawn << id; }
    // The coroutine finishes without suspending, so a test can look at the chime count right after
    // receive without running an event loop.
    QCoro::Task<bool> ownChimeWanted() override { co_return ownChime; }
};

class CountingChimePlayer final : public ChimePlayer {
public:
    int played = 0;
    // Returning true reports the file as played. Both ways of playing share one counter, so a
    // chime counts the same whichever way it is made.
    bool playFile(const QString&) override {
        ++played;
        return true;
    }
    void playFallback() override { ++played; }
};

// The last message and the time are the same for each conversation built here, so a test that
// needs a newer one has to set updatedAt itself.
Conversation conv(const QString& id, const QString& target, const QString& title,
                  bool isGroup = false, bool muted = false, qint64 unread = 0) {
    Conversation c;
    c.id = id;
    c.targetId = target;
    c.title = title;
    c.isGroup = isGroup;
    c.isMuted = muted;
    c.unreadCount = unread;
    c.lastMessage = QStringLiteral("earlier");
    c.updatedAt = QDateTime::fromMSecsSinceEpoch(kBase);
    return c;
}

// bob and carol one-to-one, the group "team", and dave muted.
QList<Conversation> everyone() {
    // The order matters: the tests change entries by index, with bob at 0, carol at 1, the team at
    // 2 and dave at 3, and bob must come before the group for the matching test.
    return {conv("c-bob", "bob", "Bob"), conv("c-carol", "carol", "Carol"),
            conv("c-team", "team", "Team", true), conv("c-dave", "dave", "Dave", false, true)};
}

// The id is made from the content, so "one" becomes "m-one". Messages sent within one test need
// different texts, or they would share an id.
QJsonObject message(const QString& sender, const QString& content, const QString& receiver = kMe,
                    bool group = false, qint64 at = kBase + 60'000) {
    return QJsonObject{{"id", "m-" + content},   {"senderId", sender},
                       {"receiverId", receiver}, {"chatType", group ? "group" : "private"},
                       {"content", content},     {"messageType", "text"},
                       {"createdAt", at}};
}

// The list and the centre hold pointers to the clock, and the centre also to the window and the
// list, so these are declared before the objects that use them. The callbacks capture this, which
// is why copying is deleted.
struct Fixture {
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(kBase + 120'000)};
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<CountingChimePlayer> player = std::make_shared<CountingChimePlayer>();
    QTemporaryDir dir;
    test::FakeWindowHost window;
    AppSettings settings;
    bool focused = false;
    int railTab = 0;
    std::optional<Conversation> selected;
    QList<Conversation> opened;
    std::unique_ptr<ConversationsController> list;
    std::unique_ptr<NotificationCenter> centre;

    explicit Fixture(const QList<Conversation>& conversations = everyone()) {
        ConversationsController::Deps listDeps;
        listDeps.api = api;
        listDeps.link = link;
        listDeps.clock = &clock;
        listDeps.currentUserId = [] { return std::optional<QString>(kMe); };
        listDeps.selectedConversation = [this] { return selected; };
        list = std::make_unique<ConversationsController>(listDeps);
        // Attaching starts the list request that the next line answers. The list is therefore
        // loaded before the centre is built, and tests start with known conversations.
        list->attached();
        api->conversationCalls.last().resolve(conversations);

        NotificationCenter::Deps deps;
        deps.link = link;
        deps.conversations = list.get();
        deps.notifier = notifier;
        // The sound works in a temporary directory of the fixture's own, so a test can predict the
        // full path of the sound file and leaves nothing behind.
        deps.sound = std::make_shared<NotificationSound>(player, dir.path());
        deps.window = &window;
        deps.clock = &clock;
        deps.currentUserId = [] { return std::optional<QString>(kMe); };
        // Settings are read through the reference at each call, so a change to the fixture's field
        // after construction takes effect with the next message.
        deps.settings = [this] { return settings; };
        deps.windowFocused = [this] { return focused; };
        deps.railTab = [this] { return railTab; };
        deps.selectedConversation = [this] { return selected; };
        deps.showConversation = [this](const Conversation& c) { opened << c; };
        centre = std::make_unique<NotificationCenter>(deps);
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The centre holds a plain pointer to the list and so must go before it. Requests are
        // failed afterwards, pass by pass, until none is left, since one failure may lead to
        // another request.
        centre.reset();
        list.reset();
        while (api->failPending() > 0) {
        }
    }

    // The list and the centre both listen to this signal, so a single payload can raise an unread
    // count and show a notification.
    void receive(const QJsonObject& payload) { emit link->newMessages(payload); }
    // A quiet reload after the link came back.
    void reload(const QList<Conversation>& conversations) { emit list->reloaded(conversations); }
    // Gives null when no entry has the id. Callers dereference the result at once, so they must
    // ask for a conversation that is listed.
    const Conversation* listed(const QString& id) const {
        for (const Conversation& c : *list->state().valueOrNull()) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }
};

}  // namespace

class NotificationCenterTest : public QObject {
    Q_OBJECT
private slots:
    void aMessageOffScreenNotifiesChimesAndFlashes() {
        Fixture f;
        f.receive(message("bob", "你好"));
        QCOMPARE(f.notifier->shown.size(), 1);
        // This refers to an element inside the list, so it is read in full before the next receive
        // appends another notification and may move the elements.
        const DesktopNotification& n = f.notifier->shown[0];
        QCOMPARE(n.title, QStringLiteral("Bob"));
        QCOMPARE(n.body, QStringLiteral("你好"));
        QCOMPARE(n.tag, QStringLiteral("p:bob"));
        // The id is a running number followed by the clock time in milliseconds times 1000, here
        // "n0_1765000120000000". The number keeps ids apart when two notifications fall on the
        // same instant, as the next message shows with "n1_".
        QCOMPARE(n.id, QStringLiteral("n0_%1").arg((kBase + 120'000) * 1000));
        QVERIFY(n.chime);
        QCOMPARE(n.soundFile, f.dir.filePath(NotificationSound::fileName()));
        QCOMPARE(f.player->played, 1);
        QCOMPARE(f.window.flashes, 1);
        f.receive(message("carol", "在吗"));
        QVERIFY(f.notifier->shown[1].id.startsWith(QStringLiteral("n1_")));
    }

    void whatIsNotNotified_data() {
        // Each row has a single reason for silence. The first three leave notifications on and
        // bob's chat out of sight, so only the payload itself can be what stops them.
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("notify");
        QTest::addColumn<bool>("lookingAtBob");
        QJsonObject own = message(kMe, "mine", "bob");
        QJsonObject revoked = message("bob", "gone");
        revoked["isRevoked"] = true;
        QTest::newRow("own, echoed") << own << true << false;
        QTest::newRow("revoked") << revoked << true << false;
        QTest::newRow("muted conversation") << message("dave", "hush") << true << false;
        QTest::newRow("the chat on screen") << message("bob", "seen") << true << true;
        QTest::newRow("notifications off") << message("bob", "off") << false << false;
        QTest::newRow("notifications off, unlisted") << message("zed", "off") << false << false;
    }
    void whatIsNotNotified() {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, notify);
        QFETCH(bool, lookingAtBob);
        Fixture f;
        f.settings.notify = notify;
        // The chats tab is already shown because railTab starts at 0, so focus and the selection
        // complete the three conditions for looking at bob.
        if (lookingAtBob) {
            f.focused = true;
            f.selected = conv("c-bob", "bob", "Bob");
        }
        f.receive(payload);
        // A message that is held back must be silent in all three ways, so a chime or a flash
        // without a notification would fail here too.
        QCOMPARE(f.notifier->shown.size(), 0);
        QCOMPARE(f.player->played, 0);
        QCOMPARE(f.window.flashes, 0);
    }

    // The user looks at a conversation only with the window focused, the
    // chats tab shown and that conversation selected.
    void lookingElsewhereStillNotifies_data() {
        // Each row breaks one of the three conditions and keeps the other two, so a check that
        // dropped one of them would fail in its own row.
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("railTab");
        QTest::addColumn<QString>("selectedId");
        QTest::newRow("window minimised") << false << 0 << "c-bob";
        QTest::newRow("contacts tab") << true << 1 << "c-bob";
        QTest::newRow("another chat") << true << 0 << "c-carol";
        QTest::newRow("nothing selected") << true << 0 << "";
    }
    void lookingElsewhereStillNotifies() {
        QFETCH(bool, focused);
        QFETCH(int, railTab);
        QFETCH(QString, selectedId);
        Fixture f;
        f.focused = focused;
        f.railTab = railTab;
        // An empty id leaves the optional unset, which is the "nothing selected" case, instead of
        // selecting a conversation with an empty id.
        if (!selectedId.isEmpty()) f.selected = conv(selectedId, "x", "X");
        f.receive(message("bob", "hi"));
        QCOMPARE(f.notifier->shown.size(), 1);
        QCOMPARE(f.player->played, 1);
        // Only a window in the background flashes.
        QCOMPARE(f.window.flashes, focused ? 0 : 1);
    }

    void titlesAndBodies_data() {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("detail");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("tag");
        // The payload is taken by value, so toTeam can serve several rows unchanged. A key that
        // already exists is overwritten, which is how a row turns "text" into "image".
        auto with = [](QJsonObject p, const QJsonObject& extra) {
            for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
            return p;
        };
        const QJsonObject toTeam = message("ann", "hi", "team", true);
        QTest::newRow("one-to-one") << message("bob", " hi ") << true << "Bob"
                                    << "hi"
                                    << "p:bob";
        QTest::newRow("one-to-one names no sender")
            << with(message("bob", "hi"), {{"senderName", "Bobby"}}) << true << "Bob"
            << "hi"
            << "p:bob";
        QTest::newRow("group names its sender")
            << with(toTeam, {{"senderName", "Ann"}}) << true << "Team"
            << "Ann：hi"
            << "g:team";
        // A name made only of spaces counts as missing, so the search goes on to the nickname and
        // the body becomes "Annie：hi", not a bare colon before the text.
        QTest::newRow("group, first name that is not blank")
            << with(toTeam, {{"senderName", "  "}, {"senderNickname", "Annie"}}) << true << "Team"
            << "Annie：hi"
            << "g:team";
        QTest::newRow("group without a sender name") << toTeam << true << "Team"
                                                     << "hi"
                                                     << "g:team";
        // Listed before the group, bob's own chat must not take his group
        // messages.
        QTest::newRow("group message of a friend")
            << with(message("bob", "hi", "team", true), {{"senderName", "Bob"}}) << true << "Team"
            << "Bob：hi"
            << "g:team";
        // With no listed conversation to supply a title, the sender's name becomes the title. The
        // tag still comes from the sender id, so later messages from zed share it.
        QTest::newRow("unlisted sender with a name")
            << with(message("zed", "hi"), {{"fromName", "Zed"}}) << true << "Zed"
            << "hi"
            << "p:zed";
        QTest::newRow("unlisted sender without one") << message("zed", "hi") << true << "新消息"
                                                     << "hi"
                                                     << "p:zed";
        // Turning detail off hides the text and the sender's name but keeps the conversation
        // title.
        QTest::newRow("no detail") << with(toTeam, {{"senderName", "Ann"}}) << false << "Team"
                                   << "发来一条消息"
                                   << "g:team";
        // For a picture, a location or a card the body is a fixed label chosen by type. The
        // content is ignored, so the "x" in the next two rows must not show up.
        QTest::newRow("picture") << with(message("bob", ""), {{"messageType", "image"}}) << true
                                 << "Bob"
                                 << "[图片]"
                                 << "p:bob";
        QTest::newRow("location") << with(message("bob", "x"), {{"messageType", "location"}})
                                  << true << "Bob"
                                  << "[位置]"
                                  << "p:bob";
        QTest::newRow("card") << with(message("bob", "x"), {{"messageType", "card"}}) << true
                              << "Bob"
                              << "[名片]"
                              << "p:bob";
        QTest::newRow("sticker shows its text")
            << with(message("bob", "[微笑]"), {{"messageType", "sticker"}}) << true << "Bob"
            << "[微笑]"
            << "p:bob";
        // The text is trimmed before it is tested, so three spaces count as empty and the general
        // label stands in for them.
        QTest::newRow("blank text") << message("bob", "   ") << true << "Bob"
                                    << "[消息]"
                                    << "p:bob";
    }
    void titlesAndBodies() {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, detail);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, tag);
        // bob's own chat is listed before the group.
        Fixture f;
        f.settings.notifyDetail = detail;
        f.receive(payload);
        QCOMPARE(f.notifier->shown.size(), 1);
        QCOMPARE(f.notifier->shown[0].title, title);
        QCOMPARE(f.notifier->shown[0].body, body);
        QCOMPARE(f.notifier->shown[0].tag, tag);
    }

    // A conversation whose title is blank still gets a readable one.
    void blankTitlesFallBack() {
        Fixture f({conv("c-bob", "bob", "  "), conv("c-team", "team", "", true)});
        f.receive(message("bob", "a"));
        QJsonObject toTeam = message("ann", "b", "team", true);
        toTeam["senderName"] = "Ann";
        f.receive(toTeam);
        // This first reload only records bob's count as 0. Without it the next one would be the
        // first and would tell nothing.
        f.reload({conv("c-bob", "bob", "  ")});
        Conversation later = conv("c-bob", "bob", " ", false, false, 3);
        // The time lies after bob's live message at kBase + 60,000. Together with the count rising
        // from 0 to 3, that makes it news and not a repeat, and so brings the catch-up path to its
        // own title fallback.
        later.updatedAt = QDateTime::fromMSecsSinceEpoch(kBase + 90'000);
        f.reload({later});
        QCOMPARE(f.notifier->shown.size(), 3);
        QCOMPARE(f.notifier->shown[0].title, QStringLiteral("新消息"));
        QCOMPARE(f.notifier->shown[1].title, QStringLiteral("群聊"));
        QCOMPARE(f.notifier->shown[2].title, QStringLiteral("新消息"));
    }

    void chimesAreAtLeast1200msApart() {
        Fixture f;
        f.receive(message("bob", "one"));
        f.receive(message("carol", "two"));
        QCOMPARE(f.notifier->shown.size(), 2);
        QCOMPARE(f.player->played, 1);
        QVERIFY(f.notifier->shown[0].chime);
        QVERIFY(!f.notifier->shown[1].chime);
        // At 1199 ms after the first chime the message is still shown without sound. One more
        // millisecond reaches 1200 and "four" chimes, which also shows that the gap runs from the
        // last chime: counted from the silent "three", it would be only 1 ms.
        f.clock.advance(1199);
        f.receive(message("bob", "three"));
        QCOMPARE(f.player->played, 1);
        f.clock.advance(1);
        f.receive(message("bob", "four"));
        QCOMPARE(f.player->played, 2);
        QCOMPARE(f.notifier->shown.size(), 4);
    }

    void soundOffStillNotifies() {
        Fixture f;
        f.settings.notifySound = false;
        f.receive(message("bob", "quiet"));
        QCOMPARE(f.notifier->shown.size(), 1);
        // The notification must say so as well, or a desktop that plays sounds itself would still
        // make one.
        QVERIFY(!f.notifier->shown[0].chime);
        QCOMPARE(f.player->played, 0);
    }

    // A desktop that plays sounds itself, or holds notifications back,
    // gets the chime with the notification; the program plays nothing.
    void aDesktopThatTakesTheChimeGetsItAlone() {
        Fixture f;
        // The desktop now declines the program's own chime, so the flag and the sound file have to
        // travel with the notification.
        f.notifier->ownChime = false;
        f.receive(message("bob", "hi"));
        QVERIFY(f.notifier->shown[0].chime);
        QVERIFY(!f.notifier->shown[0].soundFile.isEmpty());
        QCOMPARE(f.player->played, 0);
        // The spacing holds all the same.
        f.receive(message("bob", "again"));
        QVERIFY(!f.notifier->shown[1].chime);
    }

    void catchUpNotifiesOncePerConversationWhoseCountRose() {
        Fixture f;
        QList<Conversation> before = everyone();
        before[0].unreadCount = 2;
        f.reload(before);  // the first list only records
        QCOMPARE(f.notifier->shown.size(), 0);

        QList<Conversation> after = everyone();
        // Fields that are not named keep their old values. Bob's count rises from 2 to 7, so he is
        // told once with the latest text, not five times, and the spaces around that text are
        // trimmed.
        after[0] = after[0].copyWith({.lastMessage = QStringLiteral(" 第七条 "),
                                      .unreadCount = 7,
                                      .updatedAt = QDateTime::fromMSecsSinceEpoch(kBase + 9000)});
        after[2] = after[2].copyWith({.unreadCount = 4});  // the group: no newer time, still news
        after[3] = after[3].copyWith({.unreadCount = 9});  // dave is muted
        // The newcomer has 5 unread but no earlier count to compare with, so this reload only
        // records it.
        after.append(conv("c-new", "newcomer", "New", false, false, 5));
        f.reload(after);
        QCOMPARE(f.notifier->shown.size(), 2);
        QCOMPARE(f.notifier->shown[0].title, QStringLiteral("Bob"));
        QCOMPARE(f.notifier->shown[0].body, QStringLiteral("第七条"));
        QCOMPARE(f.notifier->shown[0].tag, QStringLiteral("p:bob"));
        QCOMPARE(f.notifier->shown[1].title, QStringLiteral("Team"));
        QCOMPARE(f.notifier->shown[1].tag, QStringLiteral("g:team"));
        // Both notifications fall on the same clock instant, so the second is inside the 1200 ms
        // gap. Flashing has no such gap, hence two flashes.
        QCOMPARE(f.player->played, 1);  // the spacing is shared
        QCOMPARE(f.window.flashes, 2);

        // The same counts again: nothing; a newcomer is news only once known.
        f.reload(after);
        QCOMPARE(f.notifier->shown.size(), 2);
        // The earlier reload recorded 5 for the newcomer, so 6 is now a rise and is told.
        after.last() = after.last().copyWith({.unreadCount = 6});
        f.reload(after);
        QCOMPARE(f.notifier->shown.size(), 3);
        QCOMPARE(f.notifier->shown[2].title, QStringLiteral("New"));
    }

    void catchUpDoesNotRepeatWhatWasNotifiedLive() {
        Fixture f;
        f.reload(everyone());
        // The live message and the reloaded conversation carry this same time. The count rises
        // from 0 to 1, but nothing newer than the live message has arrived, so the reload stays
        // quiet.
        const qint64 at = kBase + 30'000;
        f.receive(message("bob", "live", kMe, false, at));
        QCOMPARE(f.notifier->shown.size(), 1);
        QList<Conversation> after = everyone();
        after[0] = after[0].copyWith({.lastMessage = QStringLiteral("live"),
                                      .unreadCount = 1,
                                      .updatedAt = QDateTime::fromMSecsSinceEpoch(at)});
        f.reload(after);
        QCOMPARE(f.notifier->shown.size(), 1);
        // Nor what arrived while the user looked at it.
        f.focused = true;
        f.selected = everyone()[1];
        // Nothing is shown for carol because her chat is on screen, yet the centre must still
        // remember the time of this message for the reload below.
        f.receive(message("carol", "seen", kMe, false, at + 1000));
        after[1] = after[1].copyWith({.lastMessage = QStringLiteral("seen"),
                                      .unreadCount = 1,
                                      .updatedAt = QDateTime::fromMSecsSinceEpoch(at + 1000)});
        // Focus is dropped before the reload, so its silence can only come from the remembered
        // time and not from the user looking at the chat.
        f.focused = false;
        f.reload(after);
        QCOMPARE(f.notifier->shown.size(), 1);
    }

    void catchUpTexts_data() {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<QString>("body");
        QTest::newRow("detail") << true << "missed"
                                << "missed";
        // A blank last message gives the same general text as having detail turned off, so the
        // notification does not appear with an empty body.
        QTest::newRow("detail, blank") << true << "  "
                                       << "发来一条消息";
        QTest::newRow("no detail") << false << "missed"
                                   << "发来一条消息";
    }
    void catchUpTexts() {
        QFETCH(bool, detail);
        QFETCH(QString, lastMessage);
        QFETCH(QString, body);
        Fixture f;
        f.settings.notifyDetail = detail;
        f.reload(everyone());
        QList<Conversation> after = everyone();
        // The time stays as it was: a count going from 0 to 1 is enough for carol to be told.
        after[1] = after[1].copyWith({.lastMessage = lastMessage, .unreadCount = 1});
        f.reload(after);
        QCOMPARE(f.notifier->shown.size(), 1);
        QCOMPARE(f.notifier->shown[0].body, body);
    }

    void catchUpWithNotificationsOffTellsNothingLater() {
        Fixture f;
        f.reload(everyone());
        f.settings.notify = false;
        QList<Conversation> after = everyone();
        after[1] = after[1].copyWith({.unreadCount = 3});
        // While notifications are off, the rise from 0 to 3 is recorded without being shown. After
        // they are turned on, the same list compares 3 with 3, so old messages do not burst out at
        // once.
        f.reload(after);
        f.settings.notify = true;
        f.reload(after);  // the count was recorded while off
        QCOMPARE(f.notifier->shown.size(), 0);
    }

    void aClickBringsTheWindowWithTheChatOpenAndRead() {
        Fixture f;
        f.receive(message("bob", "hi"));
        // The list heard the same signal and counted the message, which gives the click below an
        // unread count to clear.
        QCOMPARE(f.listed("c-bob")->unreadCount, 1);
        const QString id = f.notifier->shown[0].id;
        emit f.notifier->activated(id);
        // The window is shown before it is focused. The same click also stops the flashing, opens
        // the chat, marks it read and withdraws the notification.
        QCOMPARE(f.window.calls, (QStringList{"show", "focus"}));
        QCOMPARE(f.window.flashStops, 1);
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened[0].id, QStringLiteral("c-bob"));
        QCOMPARE(f.listed("c-bob")->unreadCount, 0);
        QCOMPARE(f.notifier->withdrawn, QStringList{id});
        // Once is enough.
        emit f.notifier->activated(id);
        QCOMPARE(f.opened.size(), 1);
    }

    // With nothing in the list to open, a conversation is put together from the message: the id is
    // "private_" plus the sender, the name and avatar come from the payload, and the count and
    // flags take neutral values.
    void aClickOnAnUnlistedConversationOpensItByItsKey() {
        Fixture f;
        QJsonObject payload = message("zed", "hi");
        payload["senderName"] = "Zed";
        payload["senderAvatar"] = "/uploads/zed.png";
        f.receive(payload);
        emit f.notifier->activated(f.notifier->shown[0].id);
        QCOMPARE(f.opened.size(), 1);
        const Conversation& c = f.opened[0];
        QCOMPARE(c.id, QStringLiteral("private_zed"));
        QCOMPARE(c.targetId, QStringLiteral("zed"));
        QCOMPARE(c.title, std::optional<QString>("Zed"));
        QCOMPARE(c.avatar, std::optional<QString>("/uploads/zed.png"));
        QCOMPARE(c.unreadCount, 0);
        QVERIFY(!c.isGroup && !c.isPinned && !c.isMuted);
    }

    void closedOrReplacedNotificationsNoLongerOpen() {
        Fixture f;
        f.receive(message("bob", "one"));
        // This message has the same tag as the one before it, "p:bob", so it takes that one's
        // place and the first id stops working. Carol's tag differs, so hers stands beside it.
        f.receive(message("bob", "two"));
        f.receive(message("carol", "three"));
        const QString replaced = f.notifier->shown[0].id;
        const QString closed = f.notifier->shown[2].id;
        emit f.notifier->closed(closed);
        emit f.notifier->activated(replaced);
        emit f.notifier->activated(closed);
        QCOMPARE(f.opened.size(), 0);
        // The newest notification for bob must still open his chat, which shows that replacing the
        // first one and closing carol's left it usable.
        emit f.notifier->activated(f.notifier->shown[1].id);
        QCOMPARE(f.opened.size(), 1);
    }

    // At sign-out the centre goes, and what it showed leaves the desktop.
    void goingAwayWithdrawsWhatIsStillShown() {
        Fixture f;
        f.receive(message("bob", "one"));
        f.receive(message("bob", "two"));
        f.receive(message("carol", "three"));
        // Of the four shown, the first was replaced by bob's second and this one is closed by the
        // next line. That leaves the ones at index 1 and 2 for the centre to withdraw.
        f.receive(message("ann", "four"));
        emit f.notifier->closed(f.notifier->shown[3].id);
        f.centre.reset();
        QStringList withdrawn = f.notifier->withdrawn;
        // Both lists are sorted before they are compared, because the order in which the centre
        // withdraws its notifications is not part of what is checked.
        withdrawn.sort();
        QStringList expected{f.notifier->shown[1].id, f.notifier->shown[2].id};
        expected.sort();
        QCOMPARE(withdrawn, expected);
        // Nothing reaches a centre that is gone.
        f.receive(message("bob", "later"));
        QCOMPARE(f.notifier->shown.size(), 4);
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "notification_center_test.moc"

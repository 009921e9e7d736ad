/*
 * Exercises ChatController over scripted fakes: history paging, sending, live events, receipts,
 * withdrawal and deletion. A test makes a chat, finds the request it started in the fake service's
 * call lists and resolves or fails it by hand, so the test decides the order of replies. Live
 * events are emitted on the fake link and reach the chats through one ChatEventRouter. Time moves
 * only through the manual clock. The fixture owns what the chats borrow, so it must outlive them,
 * and its preferences let a reopened chat see earlier deletions.
 */
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "core/async/manual_clock.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "features/chat/chat_controller.h"
#include "features/chat/chat_event_router.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

const QString kMe = QStringLiteral("me");
const QString kPeer = QStringLiteral("bob");
const qint64 kBase = 1'765'000'000'000LL;  // the manual clock's start

// Describes one message as the service would store it. The defaults give an incoming private
// message from kPeer to kMe at the clock's start, so a test names only what differs.
struct P {
    QString id;
    QString sender = kPeer;
    QString receiver = kMe;
    qint64 ms = kBase;
    std::optional<QString> cmid;
    QString chatType = QStringLiteral("private");
    bool delivered = false;
};

// Builds the JSON form used both for live events and, through message, for replies and pages. For
// a group, groupId repeats the receiver; for a private chat it is null.
QJsonObject payload(const P& p) {
    QJsonObject o{
        {"id", p.id},
        {"senderId", p.sender},
        {"receiverId", p.receiver},
        {"chatType", p.chatType},
        {"groupId", p.chatType == u"group" ? QJsonValue(p.receiver) : QJsonValue()},
        {"content", "text " + p.id},
        {"messageType", "text"},
        {"createdAt", QDateTime::fromMSecsSinceEpoch(p.ms, Qt::UTC).toString(Qt::ISODateWithMs)},
        {"status", p.delivered ? "delivered" : "sent"}};
    // Left out entirely when unset, as in pages that do not return the client identifier.
    if (p.cmid) o.insert("clientMessageId", *p.cmid);
    return o;
}

// Goes through the real decoding with kMe as the viewer, so scripted pages and live payloads built
// from the same P describe the same message.
Message message(const P& p) {
    return Message::fromJson(payload(p), kMe);
}

// `count` messages of the peer, ids m<first>.., one second apart, newest
// first as the service pages them.
QList<Message> page(int first, int count) {
    // page(1, 3) gives m3, m2, m1. The time depends only on the number in the id: m1 lies 1000 ms
    // after a point 10,000,000 ms before kBase. Overlapping pages therefore agree on a message's
    // time, and ids below m10000 are older than anything sent at the clock's start.
    QList<Message> out;
    for (int k = first + count - 1; k >= first; --k) {
        out.append(
            message({.id = QStringLiteral("m%1").arg(k), .ms = kBase - 10'000'000 + k * 1000LL}));
    }
    return out;
}

// Keeps the order of the state, which is oldest first, so comparing the result checks sorting as
// well as content.
QStringList ids(const ChatController& c) {
    QStringList out;
    for (const Message& m : c.state().messages) out.append(m.id);
    return out;
}

// The pointer leads into the chat's list, so use it before the chat changes again. An unknown id
// gives null.
const Message* find(const ChatController& c, const QString& id) {
    for (const Message& m : c.state().messages) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

// Carries the body of a refused request as well as its text, because the code a failed message
// keeps is taken from that body.
std::exception_ptr serviceError(const QString& message, const QString& code) {
    return std::make_exception_ptr(ApiException(
        message,
        QJsonValue(QJsonObject{{"success", false}, {"code", code}, {"message", message}})));
}

// One chat (and the router it is attached to) over scripted fakes.
struct Fixture {
    ManualClock clock;
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    // Read through callbacks at the time of each question, so assigning or resetting it switches
    // or signs out the account for chats that already exist.
    std::optional<QString> user = kMe;
    // Null unless a test sets it, and then automatic loads have no shared limit. It is copied into
    // a chat by make, so set it before making the chats.
    std::shared_ptr<AsyncSemaphore> backgroundLoads;
    // The instance's preferences: what a chat deletes outlives the chat.
    std::shared_ptr<PreferenceStore> prefs = PreferenceStore::inMemory();
    ChatEventRouter router{link, [this] { return user; }};
    QStringList bumps;
    QStringList revocations;  // what the list was told of
    QStringList deletions;    // likewise: deleted newest -> newest now

    Fixture() = default;
    // The router and the callbacks given to chats hold this object's address, so a copy would keep
    // using the original.
    Fixture(const Fixture&) = delete;
    // The chats are gone by now; nothing may stay suspended.
    ~Fixture() {
        // Failing a request may let a coroutine start a timer, and advancing the clock may let one
        // send a request, so both are repeated until a round finds neither. The limit of 100
        // rounds keeps an endless retry from hanging the run.
        for (int round = 0; round < 100; ++round) {
            const int failed = api->failPending();
            const int timers = clock.pendingTimers();
            clock.advance(60'000);
            if (failed == 0 && timers == 0) break;
        }
    }

    std::unique_ptr<ChatController> make(bool isGroup = false, const QString& target = kPeer) {
        ChatController::Deps deps;
        deps.api = api;
        deps.link = link;
        deps.router = &router;
        deps.clock = &clock;
        deps.currentUserId = [this] { return user; };
        deps.backgroundLoads = backgroundLoads;
        // Bound to the preferences, the current account and this chat's key, not to the
        // controller, which is why deletions are still known when the same chat is made again.
        deps.deleted = DeletedMessages(prefs, [this] { return user; }, ChatKey{isGroup, target});
        deps.bumpOnSend = [this](const QString& preview, bool g, const QString& t,
                                 const QDateTime&) {
            bumps.append(QStringLiteral("%1 %2 %3").arg(preview, g ? "group" : "private", t));
        };
        deps.showRevoked = [this](const Message& m, bool g, const QString& t) {
            revocations.append(QStringLiteral("%1 %2 %3").arg(m.id, g ? "group" : "private", t));
        };
        // Records the deleted id and the message that is newest afterwards, for example "m3 -> m1
        // private bob", or "none" when the chat is empty.
        deps.showAfterDeletion = [this](const QString& id, const std::optional<Message>& newest,
                                        bool g, const QString& t) {
            deletions.append(QStringLiteral("%1 -> %2 %3 %4")
                                 .arg(id, newest ? newest->id : QStringLiteral("none"),
                                      g ? "group" : "private", t));
        };
        return std::make_unique<ChatController>(ChatKey{isGroup, target}, deps);
    }

    // A chat whose first load has answered with `first`.
    std::unique_ptr<ChatController> loaded(QList<Message> first = {}) {
        auto chat = make();
        // The controller asks for its first page while it is being built, so the last call belongs
        // to this chat even when the fixture has made others. That fails if the request has to
        // wait for a place in backgroundLoads, so tests with a limit use make.
        api->historyCalls.last()->result.resolve(first);
        return chat;
    }

    // Goes to the router and so to every attached chat; deciding whose message it is belongs to
    // the code under test.
    void deliver(const QJsonObject& p) { emit link->newMessages(p); }
};

}  // namespace

class ChatControllerTest : public QObject {
    Q_OBJECT
private slots:
    void automaticLoadsOfManyChatsTakeTurns() {
        Fixture f;
        f.backgroundLoads = std::make_shared<AsyncSemaphore>(2);
        std::vector<std::unique_ptr<ChatController>> chats;
        for (int i = 0; i < 5; ++i) chats.push_back(f.make(false, QString::number(100 + i)));
        QCOMPARE(f.api->historyCalls.size(), 2);  // the others wait their turn
        // An empty page completes the first chat's load and frees its place, which goes to the
        // third chat, "102". The fourth still waits, so it is still loading.
        f.api->historyCalls[0]->result.resolve({});
        QCOMPARE(f.api->historyCalls.size(), 3);
        QCOMPARE(f.api->historyCalls[2]->targetId, QStringLiteral("102"));
        QVERIFY(!chats[0]->state().loading);
        QVERIFY(chats[3]->state().loading);
    }

    // The chat the user opens does not wait behind the automatic loads of
    // the others: neither its first page nor its later pages.
    void theOpenedChatGoesBeforeBackgroundLoads() {
        Fixture f;
        f.backgroundLoads = std::make_shared<AsyncSemaphore>(1);
        auto other = f.make(false, QStringLiteral("100"));  // holds the only place
        auto waiting = f.make(false, QStringLiteral("101"));
        auto opened = f.make(false, QStringLiteral("102"));
        QCOMPARE(f.api->historyCalls.size(), 1);

        opened->onVisible();  // shown while its first page waits for a place
        // The limit is one and "100" still holds it, so a second request can only mean that the
        // visible chat went ahead without a place.
        QCOMPARE(f.api->historyCalls.size(), 2);
        QCOMPARE(f.api->historyCalls[1]->targetId, QStringLiteral("102"));
        // A full page of 200, m401 to m600. It suggests that more exists, so the chat goes on to
        // fetch older pages by itself.
        f.api->historyCalls[1]->result.resolve(page(401, 200));
        QVERIFY(!opened->state().loading);
        // Its older pages do not wait either.
        f.clock.advance(ChatController::kPrefetchSpacingMs);
        QCOMPARE(f.api->historyCalls.size(), 3);
        QCOMPARE(f.api->historyCalls[2]->lastId, std::optional<QString>("m401"));
        f.api->historyCalls[2]->result.resolve(page(201, 200));
        f.clock.advance(ChatController::kPrefetchSpacingMs);
        f.api->historyCalls[3]->result.resolve(page(1, 200));
        // Three pages of 200 reach the 600 messages at which automatic paging stops.
        QCOMPARE(opened->state().messages.size(), 600);
        auto older = opened->loadOlder();  // at the cap: scrolling goes on at once
        QCOMPARE(f.api->historyCalls.size(), 5);
        QCOMPARE(f.api->historyCalls[4]->lastId, std::optional<QString>("m1"));
        f.api->historyCalls[4]->result.resolve({});
        // runVoid hands back the task's failure, if there is one, so the negation checks that it
        // ended without an error.
        QVERIFY(!test::runVoid(std::move(older)));
        QVERIFY(!opened->state().hasMore);

        // The place it never took still goes to the chat that was waiting.
        QCOMPARE(f.backgroundLoads->available(), 0);
        // Answers the request that held the only place. The page is full, so "100" will want a
        // place again for its next page, but "101" has been waiting longer and gets it first.
        f.api->historyCalls[0]->result.resolve(page(1, 200));
        QCOMPARE(f.api->historyCalls.size(), 6);
        QCOMPARE(f.api->historyCalls[5]->targetId, QStringLiteral("101"));

        // A hidden chat's automatic page that waits for a place goes when the
        // chat is shown.
        f.clock.advance(ChatController::kPrefetchSpacingMs);  // "100" waits behind "101"
        QCOMPARE(f.api->historyCalls.size(), 6);
        other->onVisible();
        QCOMPARE(f.api->historyCalls.size(), 8);  // its quiet reload and its page
        QCOMPARE(f.api->historyCalls[7]->targetId, QStringLiteral("100"));
        // The page that was waiting goes out from the oldest held message, m1, while the call
        // before it is the quiet reload that comes with being shown.
        QCOMPARE(f.api->historyCalls[7]->lastId, std::optional<QString>("m1"));
    }

    void firstLoadAndPrefetch_data() {
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("hasMore");
        // The limit asked for is 200, so 199 messages mean that the service has nothing older.
        // Exactly 200 leave that open, and hasMore stays true.
        QTest::newRow("short first page: nothing older") << 199 << 199 << false;
        QTest::newRow("full pages until 600 held") << 200 << 600 << true;
    }
    void firstLoadAndPrefetch() {
        QFETCH(int, firstPage);
        QFETCH(int, held);
        QFETCH(bool, hasMore);
        Fixture f;
        auto chat = f.make();
        QVERIFY(chat->state().loading);
        QCOMPARE(f.api->historyCalls.size(), 1);
        QCOMPARE(f.api->historyCalls[0]->limit, 200);
        QVERIFY(!f.api->historyCalls[0]->lastId);

        // The service holds 1000 messages: m1..m1000.
        f.api->historyCalls[0]->result.resolve(page(1001 - firstPage, firstPage));
        QVERIFY(!chat->state().loading);
        for (int round = 0; round < 10; ++round) {
            // Each automatic page waits for its spacing first.
            QCOMPARE(f.api->historyCalls.size(), 1 + round);
            f.clock.advance(ChatController::kPrefetchSpacingMs);
            // The clock has moved past the spacing without a new request, so automatic paging has
            // ended.
            if (f.api->historyCalls.size() == 1 + round) break;
            const auto& call = f.api->historyCalls.last();
            QCOMPARE(call->limit, 200);
            // With a first page of 200 the chat holds m801 to m1000, so round 0 asks for what
            // precedes m801 and round 1 for what precedes m601. After that it holds m401 to m1000,
            // which is 600 messages, and round 2 asks for nothing.
            const int oldest = 1001 - firstPage - 200 * round;
            QCOMPARE(call->lastId, std::optional<QString>(QStringLiteral("m%1").arg(oldest)));
            call->result.resolve(page(oldest - 200, 200));
        }
        QCOMPARE(chat->state().messages.size(), held);
        QCOMPARE(chat->state().hasMore, hasMore);
        // Oldest first.
        QCOMPARE(chat->state().messages.first().id, QStringLiteral("m%1").arg(1001 - held));
        QCOMPARE(chat->state().messages.last().id, QStringLiteral("m1000"));
    }

    void loadOlderAfterThePrefetch() {
        Fixture f;
        auto chat = f.make();
        f.api->historyCalls[0]->result.resolve(page(451, 200));  // m451..m650
        // Older pages are not asked for by scrolling while the prefetch runs.
        QVERIFY(!test::runVoid(chat->loadOlder()));
        QCOMPARE(f.api->historyCalls.size(), 1);
        f.clock.advance(ChatController::kPrefetchSpacingMs);
        f.api->historyCalls[1]->result.resolve(page(251, 200));
        f.clock.advance(ChatController::kPrefetchSpacingMs);
        f.api->historyCalls[2]->result.resolve(page(51, 200));
        // Far longer than the spacing, to show that no fourth automatic page follows once 600
        // messages are held.
        f.clock.advance(ChatController::kPrefetchSpacingMs * 10);
        QCOMPARE(f.api->historyCalls.size(), 3);
        QCOMPARE(chat->state().messages.size(), 600);
        QVERIFY(chat->state().hasMore);

        auto older = chat->loadOlder();
        QVERIFY(chat->state().loadingMore);
        QCOMPARE(f.api->historyCalls.size(), 4);
        QCOMPARE(f.api->historyCalls[3]->lastId, std::optional<QString>("m51"));
        // A second request while one runs does nothing.
        QVERIFY(!test::runVoid(chat->loadOlder()));
        QCOMPARE(f.api->historyCalls.size(), 4);
        // Fifty messages for a limit of 200 mean that the start of the history is reached, so
        // hasMore becomes false.
        f.api->historyCalls[3]->result.resolve(page(1, 50));
        QVERIFY(!test::runVoid(std::move(older)));
        QCOMPARE(chat->state().messages.size(), 650);
        QVERIFY(!chat->state().loadingMore);
        QVERIFY(!chat->state().hasMore);
    }

    void loadFailures() {
        Fixture f;
        auto chat = f.make();
        f.api->historyCalls[0]->result.fail(serviceError("x", "E"));
        QVERIFY(!chat->state().loading);
        QVERIFY(chat->state().messages.isEmpty());
        // A failed load says nothing about what the service holds, so hasMore must stay true or
        // the chat would look complete.
        QVERIFY(chat->state().hasMore);
        f.clock.advance(10'000);
        QCOMPARE(f.api->historyCalls.size(), 1);  // no prefetch without anything held

        // The object is built directly in g, so this works although copying is deleted.
        auto g = Fixture();
        auto other = g.loaded(page(1, 200));
        g.clock.advance(ChatController::kPrefetchSpacingMs);
        g.api->historyCalls[1]->result.fail(serviceError("x", "E"));
        QVERIFY(other->state().hasMore);
        auto older = other->loadOlder();  // the prefetch has stopped
        g.api->historyCalls[2]->result.fail(serviceError("x", "E"));
        // The failure is swallowed: the task ends normally and loadingMore is cleared, which
        // leaves the chat able to ask again.
        QVERIFY(!test::runVoid(std::move(older)));
        QVERIFY(!other->state().loadingMore);
        QVERIFY(other->state().hasMore);
    }

    void messagesOfOneMillisecondKeepTheirSendingOrder() {
        Fixture f;
        // Newest first, as the service pages them; ids compare as numbers.
        auto chat = f.loaded(
            {message({.id = "11", .ms = kBase - 1}), message({.id = "10", .ms = kBase - 1}),
             message({.id = "9", .ms = kBase - 1}), message({.id = "8", .ms = kBase - 2})});
        // Local copies of the same millisecond: after the stored ones, in the
        // order they were made.
        f.clock.setWallTime(QDateTime::fromMSecsSinceEpoch(kBase - 1));
        chat->send(QStringLiteral("first"));
        chat->send(QStringLiteral("second"));
        QStringList got = ids(*chat);
        QVERIFY(got[4].startsWith("temp_") && got[5].startsWith("temp_"));
        // The generated ids differ from run to run, so they are replaced by a fixed word before
        // the whole order is compared.
        got.replace(4, "temp");
        got.replace(5, "temp");
        // Compared as text, "10" and "11" would come before "9", so the tie has to be broken by
        // number. "8" is first because it is a millisecond older. The clock was set to the stored
        // messages' own millisecond, so only the rule for ties puts the local copies last.
        QCOMPARE(got, (QStringList{"8", "9", "10", "11", "temp", "temp"}));
        QCOMPARE(chat->state().messages[4].content, QStringLiteral("first"));
        QCOMPARE(chat->state().messages[5].content, QStringLiteral("second"));
    }

    // The optimistic copy is replaced exactly once, whatever the order of the
    // send's reply, the real-time echo and a history page holding it.
    void sendReplacesTheCopyOnceInAnyOrder_data() {
        QTest::addColumn<QString>("order");
        // All six orders of the three arrivals. Whichever comes first has to replace the copy, and
        // the other two must find it already replaced.
        for (const char* o : {"reply echo batch", "reply batch echo", "echo reply batch",
                              "echo batch reply", "batch reply echo", "batch echo reply"}) {
            QTest::newRow(o) << QString::fromLatin1(o);
        }
    }
    void sendReplacesTheCopyOnceInAnyOrder() {
        QFETCH(QString, order);
        Fixture f;
        auto chat = f.loaded(page(1, 3));
        chat->send(QStringLiteral("  你好  "));

        QCOMPARE(chat->state().messages.size(), 4);
        // Taken by value, because the entry in the list is replaced below while its client
        // identifier is still needed.
        const Message copy = chat->state().messages.last();
        QVERIFY(copy.id.startsWith("temp_c"));
        // The temporary id is built from the client identifier. That identifier also goes out with
        // the request and comes back in each stored form, which is how the copy is recognised
        // later.
        QCOMPARE(copy.id, "temp_" + copy.clientMessageId());
        QCOMPARE(copy.content, QStringLiteral("你好"));
        QCOMPARE(copy.sendStatus, SendStatus::sending);
        QVERIFY(copy.isMine);
        QCOMPARE(copy.senderId, kMe);
        QCOMPARE(copy.receiverId, kPeer);
        QCOMPARE(f.bumps, QStringList{QStringLiteral("你好 private bob")});
        QCOMPARE(f.api->sendCalls.size(), 1);
        QCOMPARE(f.api->sendCalls[0]->content, QStringLiteral("你好"));
        QCOMPARE(f.api->sendCalls[0]->options.clientMessageId,
                 std::optional<QString>(copy.clientMessageId()));

        // The stored form has an id and a time of its own; only the client identifier ties it to
        // the copy.
        const P stored{.id = "s1",
                       .sender = kMe,
                       .receiver = kPeer,
                       .ms = kBase + 5,
                       .cmid = copy.clientMessageId()};
        for (const QString& step : order.split(' ')) {
            if (step == u"reply") f.api->sendCalls[0]->result.resolve(message(stored));
            if (step == u"echo") f.deliver(payload(stored));
            if (step == u"batch") {
                QList<Message> batch = page(1, 3);
                batch.prepend(message(stored));
                // Only the change from hidden to visible starts the reload. Each order contains
                // one "batch", so the last history call is the one just made.
                chat->onVisible();  // showing the chat reloads it quietly
                f.api->historyCalls.last()->result.resolve(batch);
            }
            const auto& list = chat->state().messages;
            const auto copies = std::count_if(list.begin(), list.end(), [&](const Message& m) {
                return m.clientMessageId() == copy.clientMessageId();
            });
            // Checked after every step, not only at the end, since a duplicate that a later
            // arrival removes would still have been shown. Four entries are the three from the
            // first page and this one.
            QCOMPARE(copies, 1);
            QCOMPARE(list.size(), 4);
            QCOMPARE(list.last().id, QStringLiteral("s1"));
            QCOMPARE(list.last().sendStatus, SendStatus::sent);
        }
    }

    void sendWithoutStoredReplyOrWithAReply() {
        Fixture f;
        auto chat = f.loaded(page(1, 2));
        chat->send(QStringLiteral("   "));
        QCOMPARE(chat->state().messages.size(), 2);  // blanks send nothing
        QVERIFY(f.api->sendCalls.isEmpty());

        // In the snapshot a numeric sender id goes out as a number, "42" as 42, and the "location"
        // type goes out as "text". The id of the quoted message travels beside the snapshot, not
        // in it.
        chat->send(QStringLiteral("re"), ReplyInfo{.replyContent = QStringLiteral("quoted"),
                                                   .replySenderId = QStringLiteral("42"),
                                                   .replySenderName = QStringLiteral("Bob"),
                                                   .replyToId = QStringLiteral("m1"),
                                                   .replyMessageType = QStringLiteral("location")});
        const QJsonObject snapshot = *f.api->sendCalls[0]->options.replySnapshot;
        QCOMPARE(snapshot.value("senderId"), QJsonValue(42));
        QCOMPARE(snapshot.value("senderName").toString(), QStringLiteral("Bob"));
        QCOMPARE(snapshot.value("content").toString(), QStringLiteral("quoted"));
        QCOMPARE(snapshot.value("messageType").toString(), QStringLiteral("text"));
        QCOMPARE(f.api->sendCalls[0]->options.replyToId, std::optional<QString>("m1"));

        // A stored message without the quote keeps the one shown locally.
        const auto cmid = chat->state().messages.last().clientMessageId();
        f.api->sendCalls[0]->result.resolve(
            message({.id = "s9", .sender = kMe, .receiver = kPeer, .ms = kBase, .cmid = cmid}));
        QCOMPARE(chat->state().messages.last().id, QStringLiteral("s9"));
        QCOMPARE(chat->state().messages.last().replyContent(), QStringLiteral("quoted"));
        QCOMPARE(chat->state().messages.last().replyToId(), QStringLiteral("m1"));

        // An id that is not a number stays text. The missing name is left out of the snapshot,
        // while the missing content is sent as an empty string.
        chat->send(QStringLiteral("x"), ReplyInfo{.replySenderId = QStringLiteral("u-7"),
                                                  .replyToId = QStringLiteral("m2")});
        const QJsonObject textSender = *f.api->sendCalls[1]->options.replySnapshot;
        QCOMPARE(textSender.value("senderId"), QJsonValue("u-7"));
        QVERIFY(!textSender.contains("senderName"));
        QCOMPARE(textSender.value("content").toString(), QString());
        f.api->sendCalls[1]->result.resolve(std::nullopt);
        // No stored message: the copy is marked sent and stays.
        QCOMPARE(chat->state().messages.last().sendStatus, SendStatus::sent);
        QVERIFY(chat->state().messages.last().id.startsWith("temp_"));
    }

    void failedSendKeepsTheCopyWithTheServiceReason() {
        Fixture f;
        auto chat = f.loaded();
        chat->send(QStringLiteral("hi"));
        f.api->sendCalls[0]->result.fail(
            serviceError(QStringLiteral("对方已将你删除，请重新发送好友申请"), "DELETED_BY_OTHER"));
        QCOMPARE(chat->state().messages.size(), 1);
        // The copy stays in the list with the service's code and text, so the reason can be shown
        // beside the message that failed.
        const Message& m = chat->state().messages[0];
        QCOMPARE(m.sendStatus, SendStatus::failed);
        QCOMPARE(m.failCode(), QStringLiteral("DELETED_BY_OTHER"));
        QCOMPARE(m.failReason(),
                 std::optional<QString>(QStringLiteral("对方已将你删除，请重新发送好友申请")));

        // Any other error: failed without a reason.
        chat->send(QStringLiteral("again"));
        f.api->sendCalls[1]->result.fail(std::make_exception_ptr(std::runtime_error("boom")));
        QCOMPARE(chat->state().messages[1].sendStatus, SendStatus::failed);
        QVERIFY(chat->state().messages[1].failCode().isEmpty());
        QVERIFY(chat->state().messages[1].failReason().isEmpty());
    }

    void failureAfterTheEchoDoesNotFailAStoredMessage() {
        Fixture f;
        auto chat = f.loaded();
        chat->send(QStringLiteral("hi"));
        const auto cmid = chat->state().messages[0].clientMessageId();
        // The echo has already turned the copy into the stored message s1. The failure that
        // follows belongs to the same send, and marking s1 as failed would invite the user to send
        // it a second time.
        f.deliver(payload({.id = "s1", .sender = kMe, .receiver = kPeer, .cmid = cmid}));
        // The reply is lost (say, a receive timeout) though the service stored it.
        f.api->sendCalls[0]->result.fail(
            serviceError(QStringLiteral("网络超时，请检查网络后重试"), "X"));
        QCOMPARE(chat->state().messages.size(), 1);
        QCOMPARE(chat->state().messages[0].id, QStringLiteral("s1"));
        QCOMPARE(chat->state().messages[0].sendStatus, SendStatus::sent);
    }

    void receiptsAndRevocations() {
        Fixture f;
        auto chat = f.loaded(page(1, 2));
        chat->send(QStringLiteral("mine"));
        const auto cmid = chat->state().messages.last().clientMessageId();
        f.api->sendCalls[0]->result.resolve(
            message({.id = "s1", .sender = kMe, .receiver = kPeer, .ms = kBase, .cmid = cmid}));
        // Attached after the set-up, so it counts only what the events below publish. Events for
        // unknown ids, or receipts for incoming messages, must publish nothing.
        QSignalSpy changes(chat.get(), &ControllerBase::changed);

        emit f.link->deliveredReceipts("m1");  // an incoming message: nothing to mark
        emit f.link->deliveredReceipts("nope");
        emit f.link->revokedMessages("nope");
        QCOMPARE(changes.count(), 0);
        QVERIFY(!find(*chat, "m1")->isRead);

        emit f.link->deliveredReceipts("s1");
        QVERIFY(find(*chat, "s1")->isRead);
        QCOMPARE(changes.count(), 1);
        emit f.link->deliveredReceipts("s1");
        QCOMPARE(changes.count(), 1);  // already read: nothing published

        emit f.link->revokedMessages("m2");
        QVERIFY(find(*chat, "m2")->isRevoked);
        QCOMPARE(changes.count(), 2);

        // A later page that says "sent" does not undo a receipt seen here.
        chat->onVisible();
        // The stored form built here has the status "sent" under the id that was already marked as
        // read, so merging the page must keep the local mark.
        f.api->historyCalls.last()->result.resolve(
            {message({.id = "s1", .sender = kMe, .receiver = kPeer, .ms = kBase, .cmid = cmid})});
        QVERIFY(find(*chat, "s1")->isRead);
    }

    // Live messages join the identifiers a chat knows without it reading
    // its whole list again: a receipt finds them, a repeat replaces.
    void liveMessagesAreKnownToReceiptsAndRepeats() {
        Fixture f;
        auto chat = f.loaded(page(1, 2));
        emit f.link->deliveredReceipts("nope");  // the chat has read its identifiers
        f.deliver(payload({.id = "s7", .sender = kMe, .receiver = kPeer, .ms = kBase + 7}));
        f.deliver(payload({.id = "m8", .ms = kBase + 8}));
        f.deliver(payload({.id = "m8", .ms = kBase + 8}));
        f.deliver(payload({.id = "m1", .ms = kBase + 9}));  // a repeat at another time
        // m8 arrived twice and is held once. m1 came again with a later time, so it moved from the
        // front to the end and left no second entry behind.
        QCOMPARE(ids(*chat), (QStringList{"m2", "s7", "m8", "m1"}));
        emit f.link->deliveredReceipts("s7");
        QVERIFY(find(*chat, "s7")->isRead);
    }

    void aReceiptThatOvertakesTheReplyIsKept() {
        Fixture f;
        auto chat = f.loaded();
        chat->send(QStringLiteral("fast"));
        const auto cmid = chat->state().messages.last().clientMessageId();
        emit f.link->deliveredReceipts("s1");  // the peer acknowledged before our reply came
        f.api->sendCalls[0]->result.resolve(
            message({.id = "s1", .sender = kMe, .receiver = kPeer, .cmid = cmid}));
        QVERIFY(find(*chat, "s1")->isRead);
        // The router kept the receipt for an id that no chat knew yet. When the reply brought s1
        // the receipt was used up, so nothing may be left waiting.
        QVERIFY(!f.router.hasEarlyReceipts());

        // And a read echo is not made unread by a later reply.
        chat->send(QStringLiteral("second"));
        const auto cmid2 = chat->state().messages.last().clientMessageId();
        f.deliver(payload(
            {.id = "s2", .sender = kMe, .receiver = kPeer, .ms = kBase + 1, .cmid = cmid2}));
        emit f.link->deliveredReceipts("s2");
        // The reply says "sent", which is older news than the receipt. Replacing the echo with it
        // as it stands would lose the read mark.
        f.api->sendCalls[1]->result.resolve(message(
            {.id = "s2", .sender = kMe, .receiver = kPeer, .ms = kBase + 1, .cmid = cmid2}));
        QVERIFY(find(*chat, "s2")->isRead);
    }

    void visibilityAndAcknowledgements() {
        Fixture f;
        auto chat = f.loaded(page(1, 2));
        // Hidden: inserted, not acknowledged.
        f.deliver(payload({.id = "m3", .ms = kBase}));
        QVERIFY(find(*chat, "m3"));
        QVERIFY(f.link->received.isEmpty());
        QCOMPARE(f.api->historyCalls.size(), 1);

        chat->onVisible();
        // Showing the chat acknowledges the incoming messages it already holds, oldest first,
        // including m3, which arrived while it was hidden.
        QCOMPARE(f.link->received, (QStringList{"m1", "m2", "m3"}));
        QCOMPARE(f.api->historyCalls.size(), 2);  // showing it again reloads quietly
        // A quiet reload asks for just the newest 30, not a full page of 200; larger pages follow
        // only if those 30 do not meet what is held.
        QCOMPARE(f.api->historyCalls[1]->limit, 30);
        QVERIFY(!f.api->historyCalls[1]->lastId);
        f.api->historyCalls[1]->result.resolve(page(1, 2) << message({.id = "m3", .ms = kBase}));

        // Shown: acknowledged at once, each identifier once.
        f.deliver(payload({.id = "m4", .ms = kBase + 1}));
        f.deliver(payload({.id = "m4", .ms = kBase + 1}));
        chat->send(QStringLiteral("mine"));
        // m4 came twice but was acknowledged once, and the user's own message added nothing.
        QCOMPARE(f.link->received, (QStringList{"m1", "m2", "m3", "m4"}));
        QCOMPARE(ids(*chat).count("m4"), 1);

        chat->onVisible();  // already visible: no second reload
        QCOMPARE(f.api->historyCalls.size(), 2);
        chat->onHidden();
        f.deliver(payload({.id = "m5", .ms = kBase + 2}));
        // m5 arrived after the chat was hidden, so the count is still four.
        QCOMPARE(f.link->received.size(), 4);
    }

    void quietReloadsFollowTheLink() {
        Fixture f;
        auto chat = f.loaded(page(1, 5));
        emit f.link->connectionState(true);  // hidden: nothing
        emit f.link->resyncSignal();
        QCOMPARE(f.api->historyCalls.size(), 1);

        chat->onVisible();
        f.api->historyCalls[1]->result.resolve(page(1, 5));
        emit f.link->connectionState(false);
        // The change from disconnected to connected starts the reload. Repeating true below is no
        // change and must not start another.
        emit f.link->connectionState(true);
        QCOMPARE(f.api->historyCalls.size(), 3);
        emit f.link->connectionState(true);  // still connected: nothing new
        QCOMPARE(f.api->historyCalls.size(), 3);
        // A resync while the reload runs is served by one more round afterwards.
        emit f.link->resyncSignal();
        QCOMPARE(f.api->historyCalls.size(), 3);
        f.api->historyCalls[2]->result.resolve(page(1, 6));
        // The resync was remembered while a reload was running, and the end of that reload starts
        // the fourth request. Dropping it could miss messages that arrived after the running
        // request was answered.
        QCOMPARE(f.api->historyCalls.size(), 4);
        f.api->historyCalls[3]->result.fail(serviceError("x", "E"));  // swallowed
        QCOMPARE(chat->state().messages.size(), 6);
    }

    void quietReloadClosesTheGapAfterALongOutage() {
        Fixture f;
        auto chat = f.loaded(page(1, 10));  // m1..m10 held
        chat->onVisible();
        // 300 messages arrived while the link was down: m11..m310.
        f.api->historyCalls[1]->result.resolve(page(281, 30));
        // The reload brought m281 to m310, none of them held, so there is a gap above m10. The
        // chat goes back from m281 in pages of 200: first m81 to m280, then m1 to m80. The last of
        // these meets the held messages, so no further request follows and all 310 are present.
        QCOMPARE(f.api->historyCalls.size(), 3);
        QCOMPARE(f.api->historyCalls[2]->lastId, std::optional<QString>("m281"));
        QCOMPARE(f.api->historyCalls[2]->limit, 200);
        f.api->historyCalls[2]->result.resolve(page(81, 200));
        QCOMPARE(f.api->historyCalls[3]->lastId, std::optional<QString>("m81"));
        f.api->historyCalls[3]->result.resolve(page(1, 80));  // reaches m1..m10
        QCOMPARE(f.api->historyCalls.size(), 4);
        QCOMPARE(chat->state().messages.size(), 310);
        QCOMPARE(ids(*chat).first(), QStringLiteral("m1"));
        QCOMPARE(ids(*chat).last(), QStringLiteral("m310"));
    }

    // Which chats take a real-time message: bob's chat, group "7", and the
    // chat of user "7", whose identifier equals the group's.
    void realTimeMessagesReachOnlyTheirChat_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("markers");  // "group", "private" or "none"
        QTest::addColumn<QStringList>("takenBy");
        QTest::newRow("bob writes in group 7") << kPeer << "7"
                                               << "group" << QStringList{"group 7"};
        QTest::newRow("user 7 writes to me") << "7" << kMe << "private" << QStringList{"user 7"};
        QTest::newRow("user 7 writes to me, unmarked")
            << "7" << kMe << "none" << QStringList{"user 7"};
        // Unmarked, a message of the peer must be addressed to me.
        QTest::newRow("bob writes to 7, unmarked") << kPeer << "7"
                                                   << "none" << QStringList{"group 7"};
        // My own messages from another device.
        QTest::newRow("mine to bob") << kMe << kPeer << "private" << QStringList{"bob"};
        QTest::newRow("mine to user 7") << kMe << "7"
                                        << "private" << QStringList{"user 7"};
        QTest::newRow("mine to group 7") << kMe << "7"
                                         << "group" << QStringList{"group 7"};
    }
    void realTimeMessagesReachOnlyTheirChat() {
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(QString, markers);
        QFETCH(QStringList, takenBy);
        Fixture f;
        // Three chats share one router, and a function called on the spot builds them so that the
        // list can be const. Each starts empty, so a message found later can only be the delivered
        // one.
        const std::vector<std::pair<QString, std::unique_ptr<ChatController>>> chats = [&] {
            std::vector<std::pair<QString, std::unique_ptr<ChatController>>> out;
            out.emplace_back("bob", f.make(false, kPeer));
            out.emplace_back("group 7", f.make(true, QStringLiteral("7")));
            out.emplace_back("user 7", f.make(false, QStringLiteral("7")));
            // Empty pages lead to no automatic paging, so the call list does not grow while it is
            // being walked.
            for (const auto& call : f.api->historyCalls) call->result.resolve({});
            return out;
        }();

        // For "none" the payload is first built as private, then both markers are taken out,
        // leaving only sender and receiver to decide where it belongs.
        QJsonObject p =
            payload({.id = "x1",
                     .sender = sender,
                     .receiver = receiver,
                     .chatType = markers == u"none" ? QStringLiteral("private") : markers});
        if (markers == u"none") {
            p.remove("chatType");
            p.remove("groupId");
        }
        f.deliver(p);
        QStringList got;
        for (const auto& [name, chat] : chats) {
            if (chat->state().messages.isEmpty()) continue;
            got.append(name);
            // Whose message it is depends on the sender alone, whichever chat took it.
            QCOMPARE(chat->state().messages[0].isMine, sender == kMe);
        }
        QCOMPARE(got, takenBy);
    }

    void mediaUploadProgressAndOutcome() {
        Fixture f;
        auto chat = f.loaded();
        chat->sendMedia(QByteArray("png-bytes"), QStringLiteral("a.png"), false, "image/png");
        QCOMPARE(f.bumps, QStringList{QStringLiteral("[图片] private bob")});
        const Message copy = chat->state().messages[0];
        QCOMPARE(copy.type, MessageType::image);
        QCOMPARE(copy.content, QString());
        QCOMPARE(copy.localBytes(), QByteArray("png-bytes"));
        QCOMPARE(copy.uploadProgress(), std::optional<double>(0.0));
        auto upload = f.api->uploadCalls[0];
        QCOMPARE(upload->mimeType, QStringLiteral("image/png"));
        upload->progress(10, 100);
        upload->progress(5, 100);
        upload->progress(50, 100);
        upload->progress(7, 0);  // no total: ignored
        // The reports were 10, 5 and 50 of 100. The step back to 5 and the report with a total of
        // zero, which allows no fraction, must not leave a wrong value, so the result is 0.5.
        QCOMPARE(chat->state().messages[0].uploadProgress(), std::optional<double>(0.5));
        upload->result.resolve(QStringLiteral("/uploads/a.png"));
        // The message is sent only once the upload has returned an address, and with the copy's
        // own client identifier so that the stored form can replace it.
        QCOMPARE(f.api->sendCalls.size(), 1);
        QCOMPARE(f.api->sendCalls[0]->options.type, QStringLiteral("image"));
        QCOMPARE(f.api->sendCalls[0]->options.mediaUrl, std::optional<QString>("/uploads/a.png"));
        QCOMPARE(f.api->sendCalls[0]->options.clientMessageId,
                 std::optional<QString>(copy.clientMessageId()));

        chat->sendMedia(QByteArray("mp4"), QStringLiteral("clip.mp4"), true, "video/mp4");
        const Message video = chat->state().messages.last();
        QCOMPARE(video.type, MessageType::video);
        QCOMPARE(video.content, QStringLiteral("clip.mp4"));
        // Unlike the image, a video copy keeps no local bytes, and its content is the file name.
        QVERIFY(video.localBytes().isEmpty());
        f.api->uploadCalls[1]->result.fail(
            std::make_exception_ptr(UploadError("上传失败：服务器未返回文件地址")));
        QCOMPARE(chat->state().messages.last().sendStatus, SendStatus::failed);
        QVERIFY(chat->state().messages.last().failReason().isEmpty());
        // The count is still the one from the image: a failed upload sends no message. The text of
        // the upload error is not kept as a fail reason either.
        QCOMPARE(f.api->sendCalls.size(), 1);
    }

    // Only my own message, and only for two minutes after it was sent.
    void theRevokeWindow_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("revocable");
        QTest::newRow("mine, just sent") << true << 0 << true << true;
        QTest::newRow("mine, two minutes") << true << 120000 << true << true;
        // Whole seconds count: 120.9 s is still 120.
        QTest::newRow("mine, two minutes and a fraction") << true << 120900 << true << true;
        // 121,000 ms is 121 whole seconds, the first age beyond the limit of 120.
        QTest::newRow("mine, a second later") << true << 121000 << true << false;
        // A sender's clock may run ahead. The negative age counts as within the window.
        QTest::newRow("mine, sent 'in the future'") << true << -5000 << true << true;
        QTest::newRow("the peer's") << false << 10000 << true << false;
        QTest::newRow("nobody signed in") << true << 10000 << false << false;
    }
    void theRevokeWindow() {
        QFETCH(bool, mine);
        QFETCH(int, ageMs);
        QFETCH(bool, signedIn);
        QFETCH(bool, revocable);
        Fixture f;
        auto chat = f.loaded();
        // The time is taken from the same manual clock that the chat is given, so the age is exact
        // and the rows at the edge do not depend on how fast the test runs.
        const Message m = message({.id = "s1",
                                   .sender = mine ? kMe : kPeer,
                                   .receiver = mine ? kPeer : kMe,
                                   .ms = f.clock.nowMs() - ageMs});
        if (!signedIn) f.user.reset();
        QCOMPARE(chat->canRevoke(m), revocable);
        Message timeless = m;
        // Without a time no age can be worked out, so the answer is no even for a row that is
        // otherwise revocable.
        timeless.createdAtMs = Message::kNoTime;
        QVERIFY(!chat->canRevoke(timeless));
    }

    // What never reached the service cannot be withdrawn from it.
    void unsentCopiesCannotBeRevoked() {
        Fixture f;
        auto chat = f.loaded();
        chat->send(QStringLiteral("on its way"));
        const Message sending = chat->state().messages.last();
        QCOMPARE(sending.sendStatus, SendStatus::sending);
        // The clock does not move in this test, so the age is zero and only the send status can
        // refuse. The same holds for the failed copy below.
        QVERIFY(!chat->canRevoke(sending));
        f.api->sendCalls.last()->result.fail(serviceError(QStringLiteral("网络异常"), "E"));
        const Message failed = chat->state().messages.last();
        QCOMPARE(failed.sendStatus, SendStatus::failed);
        QVERIFY(!chat->canRevoke(failed));

        chat->send(QStringLiteral("stored"));
        const QString cmid = chat->state().messages.last().clientMessageId();
        f.api->sendCalls.last()->result.resolve(message(
            {.id = "s1", .sender = kMe, .receiver = kPeer, .ms = f.clock.nowMs(), .cmid = cmid}));
        QVERIFY(find(*chat, "s1"));
        QVERIFY(chat->canRevoke(*find(*chat, "s1")));
    }

    // A copy deleted while it is being sent stays deleted, whatever comes
    // back for it: the echo on the link, the service's answer, a page.
    void aCopyDeletedWhileSendingStaysDeleted() {
        Fixture f;
        auto chat = f.loaded(page(1, 1));
        chat->send(QStringLiteral("oops"));
        const Message copy = chat->state().messages.last();
        // Deletes by the temporary id, but what comes back is called s1. The chat therefore has to
        // remember the client identifier of what was deleted.
        chat->deleteLocal(copy.id);
        QCOMPARE(ids(*chat), QStringList{"m1"});
        const P stored{.id = "s1",
                       .sender = kMe,
                       .receiver = kPeer,
                       .ms = f.clock.nowMs(),
                       .cmid = copy.clientMessageId()};
        f.deliver(payload(stored));
        f.api->sendCalls.last()->result.resolve(message(stored));
        QCOMPARE(ids(*chat), QStringList{"m1"});
        chat->onVisible();  // a quiet reload
        f.api->historyCalls.last()->result.resolve({message(stored), page(1, 1)[0]});
        QCOMPARE(ids(*chat), QStringList{"m1"});

        // A failed copy, deleted, is not brought back by a late page either.
        chat->send(QStringLiteral("lost"));
        const Message lost = chat->state().messages.last();
        f.api->sendCalls.last()->result.fail(serviceError(QStringLiteral("超时"), "E"));
        chat->deleteLocal(lost.id);
        // The chat has been visible since the reload above, which has been answered, so this
        // starts a new request.
        emit f.link->resyncSignal();
        f.api->historyCalls.last()->result.resolve({message({.id = "s2",
                                                             .sender = kMe,
                                                             .receiver = kPeer,
                                                             .ms = f.clock.nowMs(),
                                                             .cmid = lost.clientMessageId()}),
                                                    page(1, 1)[0]});
        QCOMPARE(ids(*chat), QStringList{"m1"});
    }

    // The list hears when the chat's newest message is withdrawn, by the
    // peer (on the link) or by this user, and of no other withdrawal.
    void withdrawingTheNewestMessageTellsTheList() {
        Fixture f;
        auto chat = f.loaded(page(1, 3));
        emit f.link->revokedMessages("m2");
        // m2 is not the newest message, so what the list shows is unaffected.
        QVERIFY(f.revocations.isEmpty());
        emit f.link->revokedMessages("m3");
        emit f.link->revokedMessages("m3");
        // m3 was withdrawn twice on the link but reported once, since the second event changed
        // nothing.
        QCOMPARE(f.revocations, QStringList{"m3 private bob"});

        chat->send(QStringLiteral("这条要撤回"));
        const QString cmid = chat->state().messages.last().clientMessageId();
        f.api->sendCalls.last()->result.resolve(message(
            {.id = "s1", .sender = kMe, .receiver = kPeer, .ms = f.clock.nowMs(), .cmid = cmid}));
        auto revoke = chat->revoke("s1");
        // lastPlain is the revoke request just made. The message is marked only after this
        // positive answer, unlike a withdrawal that arrives on the link.
        f.api->lastPlain()->result.resolve(true);
        QVERIFY(!test::runVoid(std::move(revoke)));
        QCOMPARE(f.revocations, (QStringList{"m3 private bob", "s1 private bob"}));
        QVERIFY(find(*chat, "s1")->isRevoked);
    }

    // The list hears when the chat's newest message is deleted, with the one
    // before it, and of no other deletion.
    void deletingTheNewestMessageTellsTheList() {
        Fixture f;
        auto chat = f.loaded(page(1, 3));
        chat->deleteLocal("m2");
        QVERIFY(f.deletions.isEmpty());
        chat->deleteLocal("m3");
        // m2 is already gone, so the newest remaining message is m1.
        QCOMPARE(f.deletions, QStringList{"m3 -> m1 private bob"});
        // m9 is not held and is ignored. Deleting m1 empties the chat, which is reported as
        // "none".
        chat->deleteLocalMany({"m1", "m9"});
        QCOMPARE(f.deletions, (QStringList{"m3 -> m1 private bob", "m1 -> none private bob"}));
    }

    void revokeClearAndLocalDeletes() {
        Fixture f;
        auto chat = f.loaded(page(1, 4));
        auto revoke = chat->revoke("m1");
        f.api->lastPlain()->result.fail(
            serviceError(QStringLiteral("超过 2 分钟撤回时限，无法撤回"), "REVOKE_TIME_LIMIT"));
        // A refused revoke is passed on to the caller with the service's text, and the message
        // stays as it was. A failed clear further down is swallowed.
        const auto failure = test::runVoid(std::move(revoke));
        QCOMPARE(test::describe(failure), QStringLiteral("超过 2 分钟撤回时限，无法撤回"));
        QVERIFY(!find(*chat, "m1")->isRevoked);

        revoke = chat->revoke("m1");
        f.api->lastPlain()->result.resolve(true);
        QVERIFY(!test::runVoid(std::move(revoke)));
        QVERIFY(find(*chat, "m1")->isRevoked);

        chat->deleteLocal("m2");
        chat->deleteLocalMany({"m3", "zzz"});
        // The withdrawn m1 remains in the list, marked; only deletion removes an entry. The
        // unknown id "zzz" has no effect.
        QCOMPARE(ids(*chat), (QStringList{"m1", "m4"}));

        auto clear = chat->clear();
        QCOMPARE(f.api->lastPlain()->what, QStringLiteral("clear bob private"));
        f.api->lastPlain()->result.fail(serviceError("x", "E"));
        QVERIFY(!test::runVoid(std::move(clear)));  // swallowed
        // The messages go only when the service has confirmed the clear, so a failure leaves both.
        QCOMPARE(chat->state().messages.size(), 2);
        clear = chat->clear();
        f.api->lastPlain()->result.resolve(true);
        QVERIFY(!test::runVoid(std::move(clear)));
        QVERIFY(chat->state().messages.isEmpty());
    }

    // A deleted message stays deleted: quiet reloads, older pages, live
    // repeats and a search jump do not bring it back, nor does a new
    // controller of the chat on the same preferences (the next sign-in, the
    // next start). It is the account's: another one sees the message.
    void deletedMessagesStayDeleted() {
        Fixture f;
        auto chat = f.loaded(page(1, 6));
        chat->deleteLocal("m2");
        chat->deleteLocalMany({"m4", "m5", "nowhere"});
        const QStringList left{"m1", "m3", "m6"};
        QCOMPARE(ids(*chat), left);

        chat->onVisible();  // a quiet reload
        f.api->historyCalls.last()->result.resolve(page(1, 6));
        QCOMPARE(ids(*chat), left);
        f.deliver(payload({.id = "m2", .ms = kBase - 10'000'000 + 2000}));
        QCOMPARE(ids(*chat), left);
        // The search hit carries the deleted message itself, so the chat has to check for deletion
        // before inserting it, not only when it filters pages.
        QVERIFY(!test::runVoid(chat->ensureMessageLoaded("m4", page(4, 1)[0])));
        QCOMPARE(ids(*chat), left);

        chat.reset();
        // A new controller on the same preferences. The page holds all six messages, so the three
        // missing ones are filtered by what was stored.
        auto again = f.loaded(page(1, 6));
        QCOMPARE(ids(*again), left);

        f.user = QStringLiteral("someone else");
        auto theirs = f.loaded(page(1, 6));
        // The chat key and the preferences are the same as before; only the account differs, so
        // none of the six is hidden.
        QCOMPARE(theirs->state().messages.size(), 6);
    }

    // A copy deleted while it is being sent stays deleted under its stored
    // identifier too: a chat opened again gets pages without the client
    // identifier.
    void aCopyDeletedWhileSendingStaysDeletedWhenReopened() {
        Fixture f;
        auto chat = f.loaded(page(1, 2));
        chat->send(QStringLiteral("oops"));
        const Message copy = chat->state().messages.last();
        chat->deleteLocal(copy.id);
        const P stored{.id = "s1",
                       .sender = kMe,
                       .receiver = kPeer,
                       .ms = kBase + 5,
                       .cmid = copy.clientMessageId()};
        // The answer and the echo are what connect s1 with the deleted client identifier. The
        // stored id has to be remembered as well, because the client identifier will be missing
        // from the page that the reopened chat gets.
        f.api->sendCalls[0]->result.resolve(message(stored));
        f.deliver(payload(stored));
        QCOMPARE(ids(*chat), (QStringList{"m1", "m2"}));

        chat.reset();
        QList<Message> withIt = page(1, 2);
        withIt.prepend(message({.id = "s1", .sender = kMe, .receiver = kPeer, .ms = kBase + 5}));
        auto again = f.loaded(withIt);
        QCOMPARE(ids(*again), (QStringList{"m1", "m2"}));
    }

    // A full page of deleted messages still leads further back: older pages
    // start from the oldest message a page brought, deleted or not.
    void pagingGoesPastDeletedMessages() {
        Fixture f;
        {
            auto chat = f.loaded(page(201, 200));  // m201..m400
            // The ids are collected first, since deleting changes the list that is being walked.
            // The inner block ends this chat before the next one is made.
            QSet<QString> all;
            for (const Message& m : chat->state().messages) all.insert(m.id);
            chat->deleteLocalMany(all);
        }
        auto chat = f.loaded(page(201, 200));
        QVERIFY(chat->state().messages.isEmpty());
        // Nothing is shown, yet the page brought 200 messages, and that count decides whether
        // there is more, not the number left after filtering.
        QVERIFY(chat->state().hasMore);
        f.clock.advance(ChatController::kPrefetchSpacingMs);
        // m201 is deleted and not in the list, but it is still the oldest message the page
        // brought. Paging from the oldest shown message would find none and stop here.
        QCOMPARE(f.api->historyCalls.last()->lastId, std::optional<QString>("m201"));
        f.api->historyCalls.last()->result.resolve(page(1, 200));
        QCOMPARE(chat->state().messages.size(), 200);
        QCOMPARE(chat->state().messages.last().id, QStringLiteral("m200"));
    }

    void jumpToASearchHit() {
        Fixture f;
        auto chat = f.loaded(page(801, 200));  // m801..m1000
        // A hit that carries its message goes in at its place in time.
        auto jump = chat->ensureMessageLoaded("m5", page(5, 1)[0]);
        QVERIFY(!test::runVoid(std::move(jump)));
        QCOMPARE(ids(*chat).first(), QStringLiteral("m5"));
        // Only the one hit is added to the 200 held messages. m6 to m800 stay out, and m5 is first
        // because its time is the oldest.
        QCOMPARE(chat->state().messages.size(), 201);

        // Without the message, pages go back from the oldest held one.
        Fixture g;
        auto other = g.loaded(page(801, 200));
        // An empty message means that the hit brings only its id. The clock is not moved, so the
        // requests that follow come from the search and not from automatic paging.
        auto search = other->ensureMessageLoaded("m450", Message{});
        QCOMPARE(g.api->historyCalls.last()->lastId, std::optional<QString>("m801"));
        g.api->historyCalls.last()->result.resolve(page(601, 200));
        QCOMPARE(g.api->historyCalls.last()->lastId, std::optional<QString>("m601"));
        g.api->historyCalls.last()->result.resolve(page(401, 200));
        QVERIFY(!test::runVoid(std::move(search)));
        QVERIFY(find(*other, "m450"));
        // Three pages of 200, m401 to m1000, so the searched message has its neighbours on both
        // sides.
        QCOMPARE(other->state().messages.size(), 600);  // the pages on the way stay

        // At most fifteen pages.
        Fixture h;
        auto far = h.loaded(page(100'000, 200));
        auto lost = far->ensureMessageLoaded("m1", Message{});
        // Ends as soon as the last call is already answered, which means that the search made no
        // further request. The target m1 is about 500 pages back, so only the page limit can end
        // the search.
        for (int i = 0; i < 20 && !h.api->historyCalls.last()->result.isReady(); ++i) {
            const int oldest = 100'000 - 200 * i;
            h.api->historyCalls.last()->result.resolve(page(oldest - 200, 200));
        }
        // Not finding the message is no failure: the task ends normally.
        QVERIFY(!test::runVoid(std::move(lost)));
        QCOMPARE(h.api->historyCalls.size(), 1 + 15);
    }

    void disposedWhileWaitingIsSafe() {
        Fixture f;
        auto chat = f.loaded(page(1, 200));
        chat->send(QStringLiteral("pending"));
        chat->onVisible();
        // Lets the automatic page go out too, so a send, a quiet reload and an older page are all
        // open when the chat is destroyed.
        f.clock.advance(ChatController::kPrefetchSpacingMs);
        QCOMPARE(f.router.chatCount(), 1);
        chat.reset();
        // Destroying the chat must detach it from the router, or the event delivered below would
        // reach a dead object.
        QCOMPARE(f.router.chatCount(), 0);
        // Answers after the controller is gone touch nothing.
        for (const auto& call : f.api->historyCalls) call->result.resolve(page(1, 200));
        f.api->sendCalls[0]->result.fail(serviceError("x", "E"));
        f.deliver(payload({.id = "late"}));
        // Runs timers that the destroyed chat may have left behind; they too must find nothing to
        // act on.
        f.clock.advance(10'000);
    }
};

QTEST_GUILESS_MAIN(ChatControllerTest)
#include "chat_controller_test.moc"

/*
 * Drives the conversation list controller against a fake message service, a fake link and a
 * hand-set clock, and checks the list it shows after each event. A test answers the controller's
 * first request, then emits link signals or calls the controller's actions, and picks the moment
 * at which each pending service call succeeds or fails. That makes it possible to look at the list
 * between a local change and the service's answer, and to let an answer arrive late. The checks
 * cover display order, previews, unread counts, what a failed call undoes, and how a reload merges
 * with newer local changes.
 */
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "features/conversations/conversation_preview.h"
#include "features/conversations/conversations_controller.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

const QString kMe = QStringLiteral("me");
// Times in these tests are offsets from this instant in milliseconds. The rows of Fixture::load()
// sit at +1000 and +2000, a message from incoming() at +60'000 and the clock at +120'000. A
// default message is thus newer than the loaded rows, and a time taken from the clock can be told
// from one taken from a message.
const qint64 kBase = 1'765'000'000'000LL;

// Passing no time leaves updatedAt unset, which is how an undated row is made. The title is
// derived from the id, so a title changed by a remark is easy to tell from the service's own.
Conversation conv(const QString& id, const QString& target, std::optional<qint64> updatedMs,
                  bool isGroup = false, bool pinned = false, qint64 unread = 0) {
    Conversation c;
    c.id = id;
    c.targetId = target;
    c.title = "title " + id;
    c.isGroup = isGroup;
    c.isPinned = pinned;
    c.unreadCount = unread;
    if (updatedMs) c.updatedAt = QDateTime::fromMSecsSinceEpoch(*updatedMs);
    return c;
}

// Builds the payload that the link delivers for a new message. In a group the receiver is the
// group's id and is repeated as groupId; in a private chat groupId is null. The content follows
// from the id, so message 1 reads "content 1", and types other than text also carry a media path.
QJsonObject incoming(const QString& id, const QString& sender, const QString& receiver,
                     const QString& type = QStringLiteral("text"), bool group = false) {
    return QJsonObject{{"id", id},
                       {"senderId", sender},
                       {"receiverId", receiver},
                       {"chatType", group ? "group" : "private"},
                       {"groupId", group ? QJsonValue(receiver) : QJsonValue()},
                       {"content", "content " + id},
                       {"messageType", type},
                       {"mediaUrl", type == u"text" ? QJsonValue() : QJsonValue("/uploads/x.png")},
                       {"createdAt", kBase + 60'000}};
}

// Reduces a list to its ids, so that a failed order check prints something short.
QStringList order(const ConversationList& list) {
    QStringList out;
    for (const auto& c : list) out.append(c.id);
    return out;
}

// The error a test hands to a pending call when the service is to say no. Its text is what must
// reach the caller wherever the controller passes the failure on.
std::exception_ptr refused() {
    return std::make_exception_ptr(ApiException(QStringLiteral("操作失败")));
}

// Holds one controller with everything it depends on. The callbacks read the members through this
// at the time they are called, so a test can change selected, deleted or remarkResult after the
// controller exists. For the same reason the fixture can't be copied: the callbacks and the clock
// pointer would still refer to the first object.
struct Fixture {
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(kBase + 120'000)};
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::optional<Conversation> selected;
    QSet<QString> deleted;  // "<target>/<message id>" the user deleted here
    QStringList remarks;
    Deferred<bool> remarkResult;
    std::unique_ptr<ConversationsController> list;

    Fixture() {
        ConversationsController::Deps deps;
        deps.api = api;
        deps.link = link;
        deps.clock = &clock;
        deps.currentUserId = [] { return std::optional<QString>(kMe); };
        deps.selectedConversation = [this] { return selected; };
        // Notes the remark exactly as the controller passed it, then waits on the Deferred that is
        // current at that moment. A test that sets several remarks therefore puts a new Deferred
        // in place before the next call, or that call would find the old one already settled.
        deps.setRemark = [this](QString friendId, QString remark) {
            remarks.append(friendId + ":" + remark);
            return awaitRemark(remarkResult);
        };
        // The key joins target and message id, so the same message id in two chats counts as two
        // different messages.
        deps.isDeleted = [this](bool, const QString& target, const QString& id) {
            return deleted.contains(target + "/" + id);
        };
        list = std::make_unique<ConversationsController>(deps);
        list->attached();  // what the graph does: the first build starts
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The controller goes first, so that the tasks finished below find it gone. The remark and
        // the service calls still waiting are then failed, so that no coroutine stays suspended
        // when the fixture ends. The loop repeats until nothing is pending, which also covers a
        // call that a resumed task makes in turn.
        list.reset();
        if (!remarkResult.isReady())
            remarkResult.fail(std::make_exception_ptr(std::runtime_error("end")));
        while (api->failPending() > 0) {
        }
    }

    // A static coroutine that takes its Deferred by value: the copy lives in the coroutine's own
    // frame and shares its result with the fixture's member, so settling remarkResult wakes it
    // even though the callback has long returned.
    static QCoro::Task<> awaitRemark(Deferred<bool> result) { co_await result; }

    // The list as first loaded: a (private, bob), b (group g1), c (private carol, undated).
    void load() {
        // The rows are given out of order on purpose: the list shows them as b, a, c. It answers
        // the latest request, so a test can call it again to complete a reload.
        api->conversationCalls.last().resolve({conv("c", "carol", std::nullopt),
                                               conv("a", "bob", kBase + 1000),
                                               conv("b", "g1", kBase + 2000, true)});
    }
    // Needs a list to have been loaded, since the value pointer is null before that. The result
    // refers to the controller's own state, so tests that compare before and after take a copy
    // first.
    const ConversationList& current() const { return *list->state().valueOrNull(); }
    const Conversation& byId(const QString& id) const {
        for (const auto& c : current()) {
            if (c.id == id) return c;
        }
        // There is no row to return a reference to, so the run stops here and names the missing
        // id.
        qFatal("no conversation %s", qPrintable(id));
    }
};

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data is called first and supplies the
// rows for the test of the same name. Tests that need a controller build their own Fixture, so no
// list state passes from one test or data row to the next.
class ConversationsControllerTest : public QObject {
    Q_OBJECT
private slots:
    void loadsInDisplayOrder() {
        Fixture f;
        QVERIFY(f.list->state().isLoading());
        // Pinned rows come first, then the newest, and undated rows last. "pin-new" at +1 and
        // "pin-old" at -5000 both stand above "new" at +5000, so the pin outweighs the time, and
        // time still orders the pinned rows among themselves.
        f.api->conversationCalls[0].resolve(
            {conv("old", "1", kBase), conv("none", "2", std::nullopt),
             conv("pin-old", "3", kBase - 5000, false, true), conv("new", "4", kBase + 5000),
             conv("pin-new", "5", kBase + 1, true, true)});
        QVERIFY(f.list->state().isData());
        QCOMPARE(order(f.current()), (QStringList{"pin-new", "pin-old", "new", "old", "none"}));
    }

    // Rows that share a time are each found by one search, not by walking
    // their run: many rows on a few times (pinned and undated ones too),
    // hundreds of messages and read marks, each row ending where a stable
    // sort of the changed list puts it, with its own count.
    void rowsSharingATimeEachTakeTheirOwnChanges() {
        Fixture f;
        // A fixed seed makes each run take the same steps, so a failure can be repeated.
        QRandomGenerator random(7);
        QList<Conversation> expected;
        for (int i = 0; i < 60; ++i) {
            Conversation c = conv(QString::number(i), QStringLiteral("p%1").arg(i),
                                  kBase + 1000 * (i % 3), false, i % 7 == 0);
            // Of the 60 rows, the nine multiples of 7 are pinned and the six multiples of 11 are
            // undated; row 0 is both. The others share three times, so there are long runs of
            // equal sort keys.
            if (i % 11 == 0) c.updatedAt.reset();  // undated
            expected.append(c);
        }
        f.api->conversationCalls[0].resolve(expected);
        const auto displayOrder = [](const Conversation& a, const Conversation& b) {
            return ConversationList::compare(ConversationList::sortKeyOf(a),
                                             ConversationList::sortKeyOf(b)) < 0;
        };
        // The expected list is a plain model of the controller. A stable sort keeps rows with
        // equal keys in the order the service sent them, and the controller's list has to agree.
        std::stable_sort(expected.begin(), expected.end(), displayOrder);
        QCOMPARE(f.current().toList(), expected);

        for (int step = 0; step < 400; ++step) {
            const int i = int(random.bounded(60));
            const auto row = std::find_if(expected.begin(), expected.end(), [i](const auto& c) {
                return c.id == QString::number(i);
            });
            // One step in five marks a row read, which makes 80 of the 400. A read mark changes
            // the count but not the sort key, so the model isn't sorted again and the row must
            // keep its place.
            if (step % 5 == 4) {
                f.list->markRead(row->id);
                *row = row->copyWith({.unreadCount = 0});
            } else {
                // The time may be older than the row's own, and the row takes it all the same: a
                // row at +2000 that gets a message dated +0 moves down. The value +3000 occurs in
                // no row at the start, and an undated row becomes dated with its first message.
                const qint64 time = kBase + 1000 * qint64(random.bounded(4));
                QJsonObject payload = incoming(QString::number(1000 + step), row->targetId, kMe);
                payload["createdAt"] = time;
                emit f.link->newMessages(payload);
                *row = row->copyWith({.lastMessage = payload["content"].toString(),
                                      .lastMessageId = payload["id"].toString(),
                                      .lastSenderId = row->targetId,
                                      .unreadCount = row->unreadCount + 1,
                                      .updatedAt = QDateTime::fromMSecsSinceEpoch(time)});
                // Only one row has changed since the last sort, so stability decides where it
                // lands among equal keys. Moving up, it comes after the rows that already have
                // that key; moving down, it comes before them. The row iterator must not be used
                // after this, as it may now point at another row.
                std::stable_sort(expected.begin(), expected.end(), displayOrder);
            }
            QCOMPARE(f.current().toList(), expected);
        }
    }

    void nothingChangesBeforeTheFirstList() {
        Fixture f;
        // None of these calls has a row to work on. They must neither crash nor create a list from
        // the single message, because the state would then count as loaded with nearly all
        // conversations absent.
        f.list->markRead("a");
        f.list->bumpOnSend("x", false, "bob");
        emit f.link->newMessages(incoming("1", "bob", kMe));
        auto pin = f.list->setPinned("a", true);
        // The pin still goes to the service although no list is there to show it, so its call has
        // to be answered before the task can finish.
        f.api->lastPlain()->result.resolve(true);
        // test::runVoid gives back the task's exception, and a null one means it ended without
        // error. The negation therefore reads as "succeeded" throughout these tests.
        QVERIFY(!test::runVoid(std::move(pin)));
        QVERIFY(f.list->state().isLoading());
        QVERIFY(!f.list->state().hasValue());

        // A failed first load leaves an error and no value. The message that follows must not turn
        // that error into a list.
        f.api->conversationCalls[0].fail(refused());
        QVERIFY(f.list->state().hasError());
        emit f.link->newMessages(incoming("2", "bob", kMe));
        QVERIFY(!f.list->state().hasValue());
    }

    // The rows run against the list of Fixture::load(), where a is the private chat with bob and b
    // is group g1. For rows with nothing in the changed column, the preview and the count are
    // placeholders that the test doesn't read.
    void incomingMessages_data() {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("changed");  // "" when nothing changes
        QTest::addColumn<QString>("preview");
        QTest::addColumn<int>("unread");

        QTest::newRow("text from bob") << incoming("1", "bob", kMe) << ""
                                       << "a"
                                       << "content 1" << 1;
        QTest::newRow("picture") << incoming("1", "bob", kMe, "image") << ""
                                 << "a"
                                 << "[图片]" << 1;
        QTest::newRow("sticker") << incoming("1", "bob", kMe, "sticker") << ""
                                 << "a"
                                 << "[表情]" << 1;
        QTest::newRow("video") << incoming("1", "bob", kMe, "video") << ""
                               << "a"
                               << "[视频]" << 1;
        QTest::newRow("location shows its content") << incoming("1", "bob", kMe, "location") << ""
                                                    << "a"
                                                    << "content 1" << 1;
        // The open chat takes the new preview and time like any other row, but its count stays at
        // 0.
        QTest::newRow("selected conversation stays read") << incoming("1", "bob", kMe) << "a"
                                                          << "a"
                                                          << "content 1" << 0;
        QTest::newRow("another one is selected") << incoming("1", "bob", kMe) << "b"
                                                 << "a"
                                                 << "content 1" << 1;
        QTest::newRow("group message") << incoming("1", "zed", "g1", "text", true) << ""
                                       << "b"
                                       << "content 1" << 1;
        // Bob also has the private row a. The chat type and group id must decide the match, not
        // the sender, or one message would count in two rows.
        QTest::newRow("bob writing in the group counts in the group only")
            << incoming("1", "bob", "g1", "text", true) << ""
            << "b"
            << "content 1" << 1;
        // The whole list has to stay equal here, so such a message changes neither the count nor
        // the preview of the chat with bob.
        QTest::newRow("own message from another device") << incoming("1", kMe, "bob") << ""
                                                         << ""
                                                         << "" << 0;
        // Dave has no row, and the message alone must not make one appear.
        QTest::newRow("unknown conversation") << incoming("1", "dave", kMe) << ""
                                              << ""
                                              << "" << 0;
    }
    void incomingMessages() {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, selected);
        QFETCH(QString, changed);
        QFETCH(QString, preview);
        QFETCH(int, unread);
        Fixture f;
        f.load();
        // The selection has to be in place before the message is emitted, because the controller
        // asks for it through a callback while it handles the message.
        if (!selected.isEmpty()) f.selected = f.byId(selected);
        const ConversationList before = f.current();
        emit f.link->newMessages(payload);
        if (changed.isEmpty()) {
            QCOMPARE(f.current(), before);
            return;
        }
        const Conversation& c = f.byId(changed);
        QCOMPARE(c.lastMessage, std::optional<QString>(preview));
        QCOMPARE(c.unreadCount, unread);
        // The time is the message's own, +60'000, and not the clock's +120'000.
        QCOMPARE(c.updatedAt->toMSecsSinceEpoch(), kBase + 60'000);
        QCOMPARE(f.current().first().id, changed);  // newest first
        // Compares the remaining rows in full, so a change that spills over into another
        // conversation is caught whatever field it touches.
        for (const auto& other : before) {
            if (other.id != changed) QCOMPARE(f.byId(other.id), other);
        }
    }

    // A group's preview can name its sender: who wrote the last message is
    // kept with it, from a live message, a send of the user's own, and the
    // service's list.
    void theLastSenderIsKept() {
        Fixture f;
        f.load();
        QJsonObject p = incoming("7", "alice", "g1", "text", true);
        // The spaces around the name are there to be trimmed: the row must keep "Alice".
        p.insert("senderName", " Alice ");
        emit f.link->newMessages(p);
        const Conversation& g = f.byId("b");
        QCOMPARE(g.lastMessage, std::optional<QString>("content 7"));
        QCOMPARE(g.lastMessageId, QStringLiteral("7"));
        QCOMPARE(g.lastSenderId, QStringLiteral("alice"));
        QCOMPARE(g.lastSenderName, QStringLiteral("Alice"));
        QVERIFY(!g.lastRevoked);

        // An own send replaces what was known of the previous message. If Alice's name or message
        // id stayed behind, the preview could credit her with the user's text, and a withdrawal of
        // message 7 would be taken for one of the new message.
        f.list->bumpOnSend(QStringLiteral("mine"), true, "g1");
        const Conversation& mine = f.byId("b");
        QCOMPARE(mine.lastSenderId, kMe);
        QVERIFY(mine.lastSenderName.isEmpty());
        QVERIFY(mine.lastMessageId.isEmpty());

        // In the service's list these fields sit inside lastMessage, and the sender's id may be a
        // number: 3 has to become the string "3" to be comparable with the ids used elsewhere.
        const Conversation decoded = Conversation::fromJson(QJsonDocument::fromJson(R"(
            {"id": "group_5", "chatType": "group", "targetId": 5,
             "lastMessage": {"id": "42", "content": "Bob撤回了一条消息", "senderId": 3,
                             "senderName": "Bob", "isRevoked": true}})")
                                                                .object());
        QCOMPARE(decoded.lastMessageId, QStringLiteral("42"));
        QCOMPARE(decoded.lastSenderId, QStringLiteral("3"));
        QCOMPARE(decoded.lastSenderName, QStringLiteral("Bob"));
        QVERIFY(decoded.lastRevoked);
    }

    // The newest message of a chat withdrawn: the preview says so at once,
    // keeps its place and count, and says nothing of a message the list no
    // longer shows.
    void aWithdrawnLastMessageChangesThePreview_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("preview");
        QTest::newRow("mine, one-to-one") << "me" << false << "你撤回了一条消息";
        QTest::newRow("the peer's") << "bob" << false << "对方撤回了一条消息";
        QTest::newRow("a member's") << "alice" << true << "Alice撤回了一条消息";
        QTest::newRow("mine, in a group") << "me" << true << "你撤回了一条消息";
    }
    void aWithdrawnLastMessageChangesThePreview() {
        QFETCH(QString, sender);
        QFETCH(bool, group);
        Fixture f;
        f.load();
        const QString target = group ? QStringLiteral("g1") : QStringLiteral("bob");
        const QString id = group ? QStringLiteral("b") : QStringLiteral("a");
        // A group message is addressed to the group. In the private chat the receiver is whichever
        // of the two didn't send it: bob for an own message, the user for one of bob's.
        const QString receiver = group ? target : sender == kMe ? QStringLiteral("bob") : kMe;
        QJsonObject p = incoming("7", sender, receiver, "text", group);
        // An own message enters the list by bumpOnSend, which leaves the row without a message id.
        // The withdrawal of message 7 must still be applied to such a row, although the id can't
        // be compared.
        if (sender == u"me") {
            f.list->bumpOnSend(QStringLiteral("这条要撤回"), group, target);
        } else {
            // The name is sent along for bob's private message too. The expected text there is
            // still the one for "the other side", so a carried name must not show up in a
            // one-to-one chat.
            p.insert("senderName", "Alice");
            emit f.link->newMessages(p);
        }
        const Conversation before = f.byId(id);
        // Made from the same payload, so id, sender and name are those of the message the row
        // shows.
        Message withdrawn = Message::fromJson(p, kMe);
        withdrawn.isRevoked = true;
        f.list->showRevoked(withdrawn, group, target);
        const Conversation& after = f.byId(id);
        QTEST(after.lastMessage.value_or(QString()), "preview");
        QVERIFY(after.lastRevoked);
        QCOMPARE(after.updatedAt, before.updatedAt);
        QCOMPARE(after.unreadCount, before.unreadCount);
        QCOMPARE(order(f.current()).indexOf(id), 0);

        // A later message is shown now: an older withdrawal leaves it alone.
        emit f.link->newMessages(
            incoming("8", group ? "carol" : "bob", group ? target : kMe, "text", group));
        // The row now shows message 8, and the withdrawn one has id 7. Since the ids differ, the
        // newer preview has to stay.
        f.list->showRevoked(withdrawn, group, target);
        QCOMPARE(f.byId(id).lastMessage, std::optional<QString>("content 8"));
    }

    // The tile's line: a group names who wrote the last message, by the
    // remark this user gave them if any; own messages and one-to-one chats
    // show the message alone.
    void previewLines_data() {
        // The name is looked up in steps: the friend's remark, then the name carried with the
        // message, then the friend's nickname. Sender 8 carries "Bob" but appears under the
        // remark, sender 9 carries nothing and gets the nickname, and sender 10 matches nobody, so
        // the message stands alone.
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("carried");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<QString>("line");
        QTest::newRow("a member's message") << true << "7"
                                            << "Alice" << false << "Alice：第三条";
        QTest::newRow("a friend's, by remark") << true << "8"
                                               << "Bob" << false << "小波：第三条";
        QTest::newRow("a friend's, no name carried") << true << "9"
                                                     << "" << false << "Carol：第三条";
        QTest::newRow("my own") << true << "me"
                                << "Me" << false << "第三条";
        QTest::newRow("nobody known") << true << "10"
                                      << "" << false << "第三条";
        QTest::newRow("no sender said") << true << ""
                                        << "" << false << "第三条";
        QTest::newRow("one-to-one") << false << "7"
                                    << "Alice" << false << "第三条";
        QTest::newRow("a member withdrew it") << true << "8"
                                              << "Bob" << true << "小波撤回了一条消息";
        QTest::newRow("the peer withdrew it") << false << "7"
                                              << "Alice" << true << "对方撤回了一条消息";
    }
    void previewLines() {
        QFETCH(bool, group);
        QFETCH(QString, sender);
        QFETCH(QString, carried);
        QFETCH(bool, revoked);
        Conversation c = conv("x", "t", kBase, group);
        // A withdrawn row starts with the one-to-one wording in both kinds of chat. The group case
        // expects the member's name instead, so the line has to be rebuilt from the sender and not
        // copied from lastMessage.
        c.lastMessage = revoked ? QStringLiteral("对方撤回了一条消息") : QStringLiteral("第三条");
        c.lastSenderId = sender;
        c.lastSenderName = carried;
        c.lastRevoked = revoked;
        Friend bob;
        bob.id = QStringLiteral("8");
        bob.remark = QStringLiteral("小波");
        Friend carol;
        carol.id = QStringLiteral("9");
        carol.nickname = QStringLiteral("Carol");
        QTEST(conversationPreview(c, kMe, SenderDirectory({bob, carol}, {})), "line");
    }

    // A withdrawal on the link reaches the list by itself too: its chat may
    // not hold the message (a quiet reload of the list brought it).
    void aWithdrawalOnTheLinkReachesTheList() {
        Fixture f;
        Conversation mine = conv("a", "bob", kBase + 1000);
        mine.lastMessage = QStringLiteral("这条要撤回");
        mine.lastMessageId = QStringLiteral("42");
        mine.lastSenderId = kMe;
        // Row a gets its message id from the service's list, while b and c get theirs from the
        // live messages below. The link's signal names just a message id, so the rows must be
        // found by lastMessageId in both cases.
        f.api->conversationCalls.last().resolve(
            {mine, conv("b", "g1", kBase + 2000, true), conv("c", "carol", kBase)});
        QJsonObject fromAlice = incoming("7", "alice", "g1", "text", true);
        fromAlice.insert("senderName", "Alice");
        emit f.link->newMessages(fromAlice);
        emit f.link->newMessages(incoming("8", "carol", kMe));
        const ConversationList before = f.current();

        emit f.link->revokedMessages("99");  // not what any row shows
        QCOMPARE(f.current().toList(), before.toList());
        emit f.link->revokedMessages("42");
        emit f.link->revokedMessages("7");
        emit f.link->revokedMessages("8");
        // The wording depends on the sender and the kind of chat: "you" for the user's own
        // message, the member's name in a group, and "the other side" in a private chat.
        QCOMPARE(f.byId("a").lastMessage, std::optional<QString>("你撤回了一条消息"));
        QCOMPARE(f.byId("b").lastMessage, std::optional<QString>("Alice撤回了一条消息"));
        QCOMPARE(f.byId("c").lastMessage, std::optional<QString>("对方撤回了一条消息"));
        QCOMPARE(order(f.current()), order(before));
        // Withdrawing the message doesn't take back the unread mark it caused.
        QCOMPARE(f.byId("c").unreadCount, 1);
    }

    // Deleting the chat's newest message here: the preview shows the message
    // before it (withdrawn: as withdrawn), or nothing; a row that shows a
    // later message keeps it. Time, place and count stay.
    void aDeletedLastMessageLeavesThePreview_data() {
        QTest::addColumn<QString>("shown");   // the id the row shows
        QTest::addColumn<QString>("newest");  // the chat's newest now: id, "revoked", "none"
        QTest::addColumn<QString>("preview");
        QTest::newRow("the one before") << "42"
                                        << "41"
                                        << "content 41";
        QTest::newRow("one withdrawn before") << "42"
                                              << "revoked"
                                              << "对方撤回了一条消息";
        QTest::newRow("nothing left") << "42"
                                      << "none"
                                      << "";
        // Without an id the row can't say which message it shows, so it is treated as showing the
        // deleted one and takes the replacement. The next row does have an id, 43 and not 42, and
        // keeps its text.
        QTest::newRow("a row without an id") << ""
                                             << "41"
                                             << "content 41";
        QTest::newRow("a later one shown") << "43"
                                           << "41"
                                           << "shown";
    }
    void aDeletedLastMessageLeavesThePreview() {
        QFETCH(QString, shown);
        QFETCH(QString, newest);
        Fixture f;
        Conversation row = conv("a", "bob", kBase + 1000, false, false, 2);
        row.lastMessage = QStringLiteral("shown");
        row.lastMessageId = shown;
        f.api->conversationCalls.last().resolve({row, conv("c", "carol", kBase)});
        std::optional<Message> now;
        if (newest != u"none") {
            // The word "revoked" stands for a withdrawn message with id 40. With "none", the
            // optional stays empty, which tells the controller that the chat has no message left.
            now =
                Message::fromJson(incoming(newest == u"revoked" ? "40" : newest, "bob", kMe), kMe);
            now->isRevoked = newest == u"revoked";
        }
        const ConversationList before = f.current();
        // The replacement message is dated +60'000 while the row stands at +1000. The time and
        // order checks below would fail if the row took the date along with the text.
        f.list->showAfterDeletion(QStringLiteral("42"), now, false, QStringLiteral("bob"));
        QTEST(f.byId("a").lastMessage.value_or(QString()), "preview");
        QCOMPARE(f.byId("a").updatedAt, before.at(0).updatedAt);
        QCOMPARE(f.byId("a").unreadCount, 2);
        QCOMPARE(order(f.current()), order(before));
    }

    // A reload brings the service's last message, which the user deleted
    // here: the row previews nothing rather than the deleted text.
    void aReloadDoesNotPreviewADeletedMessage() {
        Fixture f;
        // Set after the request has gone out but before it is answered, so the deletion has to be
        // looked up when the answer comes in.
        f.deleted = {QStringLiteral("bob/42")};
        Conversation deleted = conv("a", "bob", kBase + 1000);
        deleted.lastMessage = QStringLiteral("删掉的");
        deleted.lastMessageId = QStringLiteral("42");
        deleted.lastSenderId = kMe;
        Conversation kept = conv("c", "carol", kBase);
        kept.lastMessage = QStringLiteral("还在");
        kept.lastMessageId = QStringLiteral("42");
        f.api->conversationCalls.last().resolve({deleted, kept});
        // The row itself stays in the list; its text and message id are emptied together. Carol's
        // row also shows an id 42, and keeps its text because the deletion was recorded for bob's
        // chat.
        QCOMPARE(f.byId("a").lastMessage.value_or(QString()), QString());
        QCOMPARE(f.byId("a").lastMessageId, QString());
        QCOMPARE(f.byId("c").lastMessage, std::optional<QString>("还在"));
    }

    void mutedConversationsStillCountAndUndatedMessagesTakeNow() {
        Fixture f;
        f.load();
        auto mute = f.list->setMuted("c", true);
        f.api->lastPlain()->result.resolve(true);
        QVERIFY(!test::runVoid(std::move(mute)));
        QJsonObject p = incoming("1", "carol", kMe);
        // Without a creation time the message takes the clock's, +120'000, which also dates a row
        // that had no time before.
        p.remove("createdAt");
        emit f.link->newMessages(p);
        QCOMPARE(f.byId("c").unreadCount, 1);
        QVERIFY(f.byId("c").isMuted);
        QCOMPARE(*f.byId("c").updatedAt, f.clock.now());
    }

    void localActions() {
        Fixture f;
        f.load();
        f.list->bumpOnSend("hi", false, "carol");
        QCOMPARE(f.current().first().id, QStringLiteral("c"));
        QCOMPARE(f.byId("c").lastMessage, std::optional<QString>("hi"));
        QCOMPARE(*f.byId("c").updatedAt, f.clock.now());
        // The target alone isn't enough: a group and a user could have the same id, so the kind
        // has to match as well.
        f.list->bumpOnSend("x", true, "carol");  // kind differs: no match
        QCOMPARE(f.byId("c").lastMessage, std::optional<QString>("hi"));

        // Marking as unread raises a count of 0 to 1 before the service answers. It leaves a
        // higher count alone: after two more messages the row has 3, and marking it again keeps 3.
        auto unread = f.list->markUnread("a");
        QCOMPARE(f.byId("a").unreadCount, 1);
        f.api->lastPlain()->result.fail(refused());  // swallowed, the mark stays
        QVERIFY(!test::runVoid(std::move(unread)));
        QCOMPARE(f.byId("a").unreadCount, 1);
        emit f.link->newMessages(incoming("1", "bob", kMe));
        emit f.link->newMessages(incoming("2", "bob", kMe));
        QCOMPARE(f.byId("a").unreadCount, 3);
        unread = f.list->markUnread("a");
        QCOMPARE(f.byId("a").unreadCount, 3);
        f.api->lastPlain()->result.resolve(true);

        // The count drops to 0 at once. A refusal is kept from the caller and doesn't bring the
        // count back.
        auto read = f.list->markReadRemote("a");
        QCOMPARE(f.byId("a").unreadCount, 0);
        QCOMPARE(f.api->lastPlain()->what, QStringLiteral("read a"));
        f.api->lastPlain()->result.fail(refused());
        QVERIFY(!test::runVoid(std::move(read)));
        QCOMPARE(f.byId("a").unreadCount, 0);

        // The remark is trimmed before it becomes the title, and one that is blank after trimming
        // is ignored, so a row can't lose its title this way.
        f.list->applyRemarkByTarget("bob", "  Bobby ");
        QCOMPARE(f.byId("a").title, std::optional<QString>("Bobby"));
        f.list->applyRemarkByTarget("bob", "  ");
        QCOMPARE(f.byId("a").title, std::optional<QString>("Bobby"));
    }

    void pinningMovesUpAndAFailurePutsOnlyTheSwitchBack() {
        Fixture f;
        f.load();
        auto pin = f.list->setPinned("c", true);
        QCOMPARE(f.current().first().id, QStringLiteral("c"));  // at once, before the service
        QCOMPARE(f.api->lastPlain()->what, QStringLiteral("pin c on"));
        // A message arrives while the call runs; it must survive the failure.
        emit f.link->newMessages(incoming("1", "bob", kMe));
        // The failure must undo the pin alone. Putting back a copy of the list from before the
        // call would also lose bob's message, which arrived in between.
        f.api->lastPlain()->result.fail(refused());
        const auto failure = test::runVoid(std::move(pin));
        QCOMPARE(test::describe(failure), QStringLiteral("操作失败"));
        QVERIFY(!f.byId("c").isPinned);
        QCOMPARE(f.current().last().id, QStringLiteral("c"));  // undated again at the end
        QCOMPARE(f.byId("a").unreadCount, 1);
        QCOMPARE(f.byId("a").lastMessage, std::optional<QString>("content 1"));

        pin = f.list->setPinned("c", true);
        f.api->lastPlain()->result.resolve(true);
        QVERIFY(!test::runVoid(std::move(pin)));
        auto unpin = f.list->setPinned("c", false);
        QCOMPARE(f.current().last().id, QStringLiteral("c"));  // unpinned: back by time at once
        f.api->lastPlain()->result.resolve(true);
        QVERIFY(!test::runVoid(std::move(unpin)));
    }

    void aRefusedRemovalBringsTheConversationBack() {
        Fixture f;
        f.load();
        auto removal = f.list->remove("a");
        QCOMPARE(order(f.current()), (QStringList{"b", "c"}));
        // The removed row isn't put back from memory. The refusal starts a reload, and the row
        // returns with the service's answer.
        f.api->lastPlain()->result.fail(refused());
        QVERIFY(f.list->state().isLoading());  // reloading, still showing the list
        QCOMPARE(order(f.current()), (QStringList{"b", "c"}));
        f.load();
        // The task ends once the reload is done and reports no error, so the caller learns of the
        // refusal just from the row coming back.
        QVERIFY(!test::runVoid(std::move(removal)));
        QCOMPARE(order(f.current()), (QStringList{"b", "a", "c"}));
    }

    void remarks() {
        Fixture f;
        f.load();
        auto set = f.list->setRemark("a", "bob", " Bobby ");
        // The service gets the remark with its spaces, while the title in the list is trimmed.
        QCOMPARE(f.remarks, QStringList{"bob: Bobby "});
        f.remarkResult.resolve(true);
        QVERIFY(!test::runVoid(std::move(set)));
        QCOMPARE(f.byId("a").title, std::optional<QString>("Bobby"));

        // A blank remark is sent as it is, then the list reloads keeping the old one.
        f.remarkResult = Deferred<bool>();
        auto blank = f.list->setRemark("a", "bob", "  ");
        f.remarkResult.resolve(true);
        QVERIFY(f.list->state().isLoading());
        // The old title stays until the reload is answered. The controller can't work out the
        // title that applies without a remark; it comes from the service, here as "title a".
        QCOMPARE(f.byId("a").title, std::optional<QString>("Bobby"));
        f.load();
        QVERIFY(!test::runVoid(std::move(blank)));
        QCOMPARE(f.byId("a").title, std::optional<QString>("title a"));

        // A refused remark changes nothing locally and reaches the caller.
        f.remarkResult = Deferred<bool>();
        auto refusedRemark = f.list->setRemark("a", "bob", "New");
        f.remarkResult.fail(refused());
        QVERIFY(test::runVoid(std::move(refusedRemark)) != nullptr);
        QCOMPARE(f.byId("a").title, std::optional<QString>("title a"));
    }

    void aReloadAnsweredFromBeforeASendKeepsTheNewerPreview() {
        Fixture f;
        f.load();
        emit f.link->resyncSignal();  // asked before the send...
        const QDateTime sentAt = QDateTime::fromMSecsSinceEpoch(kBase + 100'000);
        f.list->bumpOnSend("[图片]", false, "bob", sentAt);
        // ...answered from before it, with news of another conversation.
        f.api->conversationCalls.last().resolve(
            {conv("a", "bob", kBase + 1000), conv("b", "g1", kBase + 50'000, true)});
        const auto& list = *f.list->state().valueOrNull();
        QCOMPARE(order(list), (QStringList{"a", "b"}));
        QCOMPARE(list[0].lastMessage, std::optional<QString>("[图片]"));
        QCOMPARE(list[0].updatedAt, std::optional<QDateTime>(sentAt));
    }

    // The count goes with the message the list shows: an answer from before an
    // incoming message keeps neither its older preview nor its older count,
    // and what the reload publishes (the launcher badge, notifications) agrees.
    void aReloadAnsweredFromBeforeAnIncomingMessageKeepsItsCount() {
        Fixture f;
        f.load();
        QSignalSpy reloaded(f.list.get(), &ConversationsController::reloaded);
        emit f.link->resyncSignal();                          // asked first...
        emit f.link->newMessages(incoming("1", "bob", kMe));  // ...a message arrives...
        emit f.link->newMessages(incoming("2", "bob", kMe));
        QCOMPARE(f.byId("a").unreadCount, 2);
        // ...answered from before it: bob's conversation read, with news of the group.
        Conversation a = conv("a", "bob", kBase + 1000);
        a.lastMessage = QStringLiteral("older");
        // Bob's row is at +60'000 with two unread, against +1000 and none in the answer. Preview
        // and count must come from the same side: keeping the new preview with the old count would
        // show an unseen message as read.
        f.api->conversationCalls.last().resolve(
            {a, conv("b", "g1", kBase + 70'000, true, false, 5)});
        QCOMPARE(f.byId("a").lastMessage, std::optional<QString>("content 2"));
        QCOMPARE(f.byId("a").unreadCount, 2);
        QCOMPARE(f.byId("b").unreadCount, 5);  // newer in the answer: taken as it is
        // The signal is delivered through the event loop, so the spy has nothing to show until
        // events are processed.
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.count(), 1);
        // What is published is the merged list, in display order, and not the service's raw
        // answer: bob's row carries the local count of 2.
        const auto published = reloaded[0][0].value<QList<Conversation>>();
        QCOMPARE(order(published), (QStringList{"b", "a"}));
        QCOMPARE(published[1].unreadCount, 2);

        // An answer newer than the list wins whole, its count included.
        emit f.link->resyncSignal();
        f.api->conversationCalls.last().resolve(
            {conv("a", "bob", kBase + 90'000, false, false, 0)});
        QCOMPARE(f.byId("a").unreadCount, 0);
    }

    // The open chat acknowledges what it shows; a reload answered before the
    // service counted those acknowledgements must not bring its count back.
    void theOpenConversationStaysReadAcrossReloads() {
        Fixture f;
        f.load();
        // Marks bob's chat as the open one.
        f.selected = f.byId("a");
        // Goes through the three ways to reload: the link's resync, the quiet refresh and the
        // plain refresh. The times grow by 1 ms per round, so each answer is newer than the row
        // and would otherwise win with its count of 3. The group's count of 5 shows that other
        // rows do take the service's number.
        for (int reload = 0; reload < 3; ++reload) {
            if (reload == 0) emit f.link->resyncSignal();
            if (reload == 1) detach(f.list->silentRefresh(), lcUi);
            if (reload == 2) detach(f.list->refresh(), lcUi);
            f.api->conversationCalls.last().resolve(
                {conv("a", "bob", kBase + 90'000 + reload, false, false, 3),
                 conv("b", "g1", kBase + 70'000, true, false, 5)});
            QCOMPARE(f.byId("a").unreadCount, 0);
            QCOMPARE(f.byId("b").unreadCount, 5);
        }
    }

    void quietReloadsPublishOnReloaded() {
        Fixture f;
        f.load();
        QSignalSpy reloaded(f.list.get(), &ConversationsController::reloaded);

        // The requests are numbered in the order they are made: 0 is the first load, 1 comes from
        // this connection and 2 from the resync further down.
        emit f.link->connectionState(true);  // the first "connected" reloads
        QCOMPARE(f.api->conversationCalls.size(), 2);
        f.api->conversationCalls[1].resolve({conv("a", "bob", kBase + 9000, false, false, 4)});
        QVERIFY(f.list->state().isData());
        QCOMPARE(reloaded.count(), 0);  // delivered after the handler
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(reloaded[0][0].value<QList<Conversation>>().at(0).unreadCount, 4);

        // Reloading follows a change of the connection state, so a repeated "connected" must not
        // ask the service again.
        emit f.link->connectionState(true);  // no change: nothing
        QCOMPARE(f.api->conversationCalls.size(), 2);
        emit f.link->resyncSignal();
        // A quiet reload that fails keeps the list already shown and publishes nothing; the final
        // count of 1 covers this case too.
        f.api->conversationCalls[2].fail(refused());  // swallowed
        QVERIFY(f.list->state().isData());

        // Refreshes and local changes do not publish.
        auto refresh = f.list->refresh();
        f.api->conversationCalls.last().resolve({});
        QVERIFY(!test::runVoid(std::move(refresh)));
        auto silent = f.list->silentRefresh();
        // The quiet refresh hides the failure from its caller as well, and the state stays data
        // instead of turning into an error.
        f.api->conversationCalls.last().fail(refused());
        QVERIFY(!test::runVoid(std::move(silent)));
        QVERIFY(f.list->state().isData());
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.count(), 1);
    }

    // Forwarding sends one message after the other; a sign-out that drops
    // the list stops the rest, and the list it dropped is not moved.
    void aForwardStopsOnceTheListIsGone() {
        Fixture f;
        f.load();
        Message first, second;
        first.id = "m1";
        first.content = "one";
        second.id = "m2";
        second.content = "two";
        // The second message waits for the answer to the first, which is why just one call exists
        // at this point. That call also names the user it is sent for.
        auto forwarding = f.list->forward({first, second}, true, "g1");
        QCOMPARE(f.api->sendCalls.size(), 1);
        QCOMPARE(f.api->sendCalls[0]->user, std::optional<QString>(kMe));
        // Destroys the controller while the forward is suspended in its first send. When the
        // answer resumes it, the task must notice that the list is gone, send nothing more and end
        // without an error.
        f.list.reset();
        f.api->sendCalls[0]->result.resolve(std::nullopt);
        QVERIFY(!test::runVoid(std::move(forwarding)));
        QCOMPARE(f.api->sendCalls.size(), 1);
    }
};

// The guiless main creates a QCoreApplication, so the tests have an event loop for queued signals
// but need no display. The class is declared in a .cpp file, so the moc output has to be included
// below it.
QTEST_GUILESS_MAIN(ConversationsControllerTest)
#include "conversations_controller_test.moc"
#include "core/utils/log_categories.h"

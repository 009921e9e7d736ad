// Two signed-in users in one process, each with its own graph, preference
// store, HTTP client and real-time link, against the reference service.

#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <memory>

#include "core/network/api_client.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "features/auth/auth_controller.h"
#include "features/chat/chat_controller.h"
#include "features/conversations/conversations_controller.h"
#include "state/chat_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/session_providers.h"
#include "support/messaging_client.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::countWithContent;
using talvek::test::ReferenceService;
using talvek::test::withContent;
using Client = talvek::test::MessagingClient;

namespace {

// Upper limit in milliseconds for one wait. QTest::qWaitFor runs the event loop and returns as
// soon as its condition holds, so a generous value slows down failing runs only.
constexpr int kWait = 15000;

}  // namespace

// All slots share one service, started once. Each slot signs up its own accounts, so messages and
// friendships left by an earlier slot belong to other users.
class MessagingE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;
    // Goes up with every account and is not reset between slots, so two slots may both ask for
    // "alice": the first gets "alice1", a later one perhaps "alice3".
    int users = 0;

    // The number goes into the username alone; the nickname stays the plain name.
    ReferenceService::Account account(const QString& name) {
        const QString username = QStringLiteral("%1%2").arg(name).arg(++users);
        return service->createSignedIn(username, {{"nickname", name}});
    }

    // How often a user's connections reported this message as received.
    int receiptsSent(qint64 userId, const QString& messageId) {
        // Adds up over all connections the service lists for the user, so a receipt repeated on a
        // second connection would count as well.
        int n = 0;
        for (const QJsonValue& c : service->sockets(userId)) {
            for (const QJsonValue& e : c.toObject().value("events").toArray()) {
                const QJsonObject event = e.toObject();
                if (event.value("event").toString() != u"message_received") continue;
                const QJsonValue arg = event.value("args").toArray().at(0);
                // Going through QVariant makes a numeric id and a text id compare alike. An event
                // without arguments yields an undefined value, hence an empty id, and isn't
                // counted.
                n += arg.toObject().value("messageId").toVariant().toString() == messageId;
            }
        }
        return n;
    }

private slots:
    // Runs once before the other slots; if a check in here fails, Qt Test runs none of them.
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        // Set before any slot builds a Client, since each client's graph is made later, inside the
        // slots.
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    // Follows one message from the local copy through delivery, receipt and unread count to its
    // revocation. The steps build on each other: id, taken from bob's side, is used in the later
    // checks.
    void aMessageTravelsBothWays() {
        const auto a = account("alice"), b = account("bob");
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        Client alice(a), bob(b);
        QVERIFY(QTest::qWaitFor(
            [&] { return alice.socket->connected() && bob.socket->connected(); }, kWait));

        // Bob's home shell: the list, and a visible chat with alice.
        QVERIFY(QTest::qWaitFor([&] { return bob.conversationWith(alice).has_value(); }, kWait));
        // The new friendship may already have left something unread, so the later check asks for
        // one more than this and not for a fixed number.
        const qint64 unreadBefore = bob.conversationWith(alice)->unreadCount;
        ChatController* bobChat = bob.chat(alice);
        bobChat->onVisible();
        QVERIFY(QTest::qWaitFor([&] { return alice.conversationWith(bob).has_value(); }, kWait));
        ChatController* aliceChat = alice.chat(bob);
        // Both first loads must be over before anything is sent, so that a late history page can't
        // be mistaken for delivery.
        QVERIFY(QTest::qWaitFor(
            [&] { return !aliceChat->state().loading && !bobChat->state().loading; }, kWait));

        aliceChat->send(QStringLiteral("  你好 bob  "));
        // Checked before the event loop runs again, so no answer can have been handled yet and the
        // copy must still be sending. After each wait the message is looked up anew, as the state
        // may have changed.
        const Message* copy = withContent(aliceChat, QStringLiteral("你好 bob"));
        QVERIFY(copy && copy->sendStatus == SendStatus::sending);
        QCOMPARE(alice.conversations()->first().targetId, bob.id());
        QCOMPARE(alice.conversations()->first().lastMessage, std::optional<QString>("你好 bob"));

        QVERIFY(QTest::qWaitFor([&] { return withContent(bobChat, QStringLiteral("你好 bob")); },
                                kWait));
        const QString id = withContent(bobChat, QStringLiteral("你好 bob"))->id;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = withContent(aliceChat, QStringLiteral("你好 bob"));
                // Alice's local copy has to take over the id that bob received; the count after
                // this wait shows it was updated in place, not joined by a second message.
                return m && m->id == id && m->isRead;  // stored, then read on the receipt
            },
            kWait));
        QCOMPARE(countWithContent(aliceChat, QStringLiteral("你好 bob")), 1);
        QCOMPARE(withContent(aliceChat, QStringLiteral("你好 bob"))->sendStatus, SendStatus::sent);

        const Conversation top = bob.conversations()->first();
        QCOMPARE(top.targetId, alice.id());
        QCOMPARE(top.lastMessage, std::optional<QString>("你好 bob"));
        // The count goes up although bob's chat is visible, since the conversation has not been
        // selected in his list yet.
        QCOMPARE(top.unreadCount, unreadBefore + 1);

        // Looking at the conversation: no unread count for the next one.
        bob.graph->notifier(selectedConversationProvider)->set(top);
        bob.list()->markRead(top.id);
        aliceChat->send(QStringLiteral("second"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return bob.conversations()->first().lastMessage == std::optional<QString>("second");
            },
            kWait));
        QCOMPARE(bob.conversations()->first().unreadCount, 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = withContent(aliceChat, QStringLiteral("second"));
                return m && m->isRead;
            },
            kWait));
        QCOMPARE(countWithContent(bobChat, QStringLiteral("second")), 1);
        // Bob's visible chat must report each message a single time, however many parts of his
        // client took it in.
        QCOMPARE(receiptsSent(b.userId, id), 1);  // acknowledged once
        QCOMPARE(receiptsSent(b.userId, withContent(bobChat, QStringLiteral("second"))->id), 1);

        // A revocation reaches both.
        QVERIFY(!test::runVoid(aliceChat->revoke(id)));
        QVERIFY(withContent(aliceChat, QStringLiteral("你好 bob"))->isRevoked);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Looks for the id rather than the text, so the check doesn't depend on what a
                // revoked message still contains.
                for (const Message& m : bobChat->state().messages) {
                    if (m.id == id) return m.isRevoked;
                }
                return false;
            },
            kWait));
    }

    void aSendToAFormerFriendFailsWithItsCode() {
        const auto a = account("alice"), c = account("carol");
        QVERIFY(service->befriend(a.userId, c.userId));
        // Carol's token is used, so it is she who removes alice. Alice's client is built
        // afterwards and sends to someone who has dropped her.
        const auto removed = service->call(
            "DELETE", QStringLiteral("/api/friends/%1").arg(a.userId), {}, c.accessToken);
        QVERIFY(removed.ok());
        Client alice(a);
        ChatController* chat = alice.graph->notifier(
            chatControllerProvider(ChatKey{false, QString::number(c.userId)}));
        QVERIFY(QTest::qWaitFor([&] { return !chat->state().loading; }, kWait));
        chat->send(QStringLiteral("还在吗"));
        // send() puts the local copy into the list at once, so last() has an element to look at
        // while the refusal is on its way.
        QVERIFY(QTest::qWaitFor(
            [&] { return chat->state().messages.last().sendStatus == SendStatus::failed; }, kWait));
        const Message& failed = chat->state().messages.last();
        QCOMPARE(failed.failCode(), QStringLiteral("DELETED_BY_OTHER"));
        QVERIFY(!failed.failReason().isEmpty());
        // The message was refused, so it keeps its local id; its text stays in the chat too.
        QVERIFY(failed.id.startsWith("temp_"));
        QCOMPARE(failed.content, QStringLiteral("还在吗"));
    }

    void historyIsPrefetchedTo600AndTheRestComesByScrolling() {
        const auto a = account("alice"), d = account("dave");
        QVERIFY(service->befriend(a.userId, d.userId));
        const auto inserted = service->control("POST", "messages",
                                               QJsonObject{{"senderId", d.userId},
                                                           {"receiverId", a.userId},
                                                           {"count", 650},
                                                           {"content", "Msg"}});
        QVERIFY2(inserted.ok(), qPrintable(inserted.body.value("message").toString()));
        Client alice(a);
        ChatController* chat = alice.graph->notifier(
            chatControllerProvider(ChatKey{false, QString::number(d.userId)}));
        // Both conditions are needed: the list can reach 600 while the prefetch is still busy, and
        // the prefetch is also idle before it has begun.
        QVERIFY(QTest::qWaitFor(
            [&] { return chat->state().messages.size() == 600 && !chat->isPrefetching(); }, kWait));
        QVERIFY(chat->state().hasMore);
        // One more page brings the 50 that are left of 650, after which hasMore must drop.
        QVERIFY(!test::runVoid(chat->loadOlder()));
        QCOMPARE(chat->state().messages.size(), 650);
        QVERIFY(!chat->state().hasMore);
        QCOMPARE(chat->state().messages.first().content, QStringLiteral("Msg 1"));
        QCOMPARE(chat->state().messages.last().content, QStringLiteral("Msg 650"));
        // The size alone would not show a message held twice in place of another; 650 different
        // ids do.
        QSet<QString> ids;
        for (const Message& m : chat->state().messages) ids.insert(m.id);
        QCOMPARE(ids.size(), 650);
    }

    void messagesSentWhileTheLinkWasDownArriveOnceAfterIt() {
        const auto a = account("alice"), b = account("bob");
        QVERIFY(service->befriend(a.userId, b.userId));
        Client alice(a), bob(b);
        QVERIFY(QTest::qWaitFor(
            [&] { return alice.socket->connected() && bob.socket->connected(); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return bob.conversationWith(alice).has_value(); }, kWait));
        ChatController* bobChat = bob.chat(alice);
        bobChat->onVisible();
        ChatController* aliceChat = alice.chat(bob);
        QVERIFY(QTest::qWaitFor(
            [&] { return !aliceChat->state().loading && !bobChat->state().loading; }, kWait));
        // Shows that the link works before it is cut, and leaves bob a message that catching up
        // later must not add again.
        aliceChat->send(QStringLiteral("before"));
        QVERIFY(
            QTest::qWaitFor([&] { return withContent(bobChat, QStringLiteral("before")); }, kWait));

        // Cut bob's link; the supervision brings it back after its back-off.
        const auto cut = service->control("POST", "close-transport",
                                          QJsonObject{{"userId", b.userId}, {"mode", "destroy"}});
        QVERIFY(cut.ok());
        // Bob's client has to notice the cut first, or the next messages might still count as sent
        // over a live link.
        QVERIFY(QTest::qWaitFor([&] { return !bob.socket->connected(); }, kWait));
        const QStringList missed{"while 1", "while 2", "while 3"};
        for (const QString& text : missed) aliceChat->send(text);
        // Sent status on all three means the service has them while bob is away, so he can get
        // them only by catching up.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString& text : missed) {
                    const Message* m = withContent(aliceChat, text);
                    if (!m || m->sendStatus != SendStatus::sent) return false;
                }
                return true;
            },
            kWait));
        // If bob were back this early, the messages could have reached him live and the rest would
        // prove nothing, so the test stops with its own text.
        QVERIFY2(!bob.socket->connected(), "the link came back before the messages were sent");
        for (const QString& text : missed) QVERIFY(!withContent(bobChat, text));

        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString& text : missed) {
                    if (!withContent(bobChat, text)) return false;
                }
                return true;
            },
            kWait));
        QVERIFY(bob.socket->connected());
        // Catching up may bring a message by more than one way, through a history load and over
        // the link; it must still be held once.
        for (const QString& text : missed) QCOMPARE(countWithContent(bobChat, text), 1);
        QCOMPARE(countWithContent(bobChat, QStringLiteral("before")), 1);
        // The list caught up too.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // "while 3" was sent last, so it is what the list must show once it is up to date.
                return bob.conversationWith(alice)->lastMessage ==
                       std::optional<QString>("while 3");
            },
            kWait));
    }
};

// Runs on a QCoreApplication without a GUI, which still gives the event loop that the waits and
// the network need.
QTEST_GUILESS_MAIN(MessagingE2eTest)
#include "messaging_e2e_test.moc"

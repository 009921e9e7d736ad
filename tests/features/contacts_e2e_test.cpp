// Two signed-in clients against the reference service: finding someone by
// phone number, a friend request with a message and a remark, accepting it,
// and a deletion that the other side learns of when sending.

#include <QTest>

#include <memory>

#include "data/api/friend_api.h"
#include "features/chat/chat_controller.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "support/messaging_client.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;
using talvek::test::withContent;
using Client = talvek::test::MessagingClient;

namespace {

constexpr int kWait = 15000;

const Friend* friendIn(const Client& c, const QString& id) {
    return c.graph->notifier(friendsProvider)->find(id);
}

int pendingCount(const Client& c) {
    c.graph->flush();
    return c.graph->read(friendPendingCountProvider);
}

}  // namespace

class ContactsE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    ReferenceService::Account account(const QString& name, QJsonObject extra) {
        extra.insert("nickname", name);
        return service->createSignedIn(name, extra);
    }

private slots:
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void findRequestAcceptChatAndDelete() {
        const QString phone = QStringLiteral("13900001111");
        const auto carolAccount = account("carol", {});
        const auto bobAccount = account("bob", {{"phone", phone}});
        QVERIFY(carolAccount.valid() && bobAccount.valid());
        Client carol(carolAccount), bob(bobAccount);

        // Both home shells are up: the lists are loaded and the links live.
        for (Client* c : {&carol, &bob}) {
            c->graph->notifier(friendsProvider);
            c->graph->notifier(friendRequestsProvider);
            c->list();
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (Client* c : {&carol, &bob}) {
                    if (!c->graph->notifier(friendsProvider)->state().isData()) return false;
                    if (!c->graph->notifier(friendRequestsProvider)->state().isData()) return false;
                    if (!c->socket->connected()) return false;
                }
                return true;
            },
            kWait));
        QCOMPARE(pendingCount(bob), 0);

        // Carol finds bob by his phone number and asks, with a message and
        // a remark for her own address book.
        auto carolApi = carol.graph->read(friendApiProvider);
        const auto found = test::run(carolApi->searchUsers(phone));
        QVERIFY2(found.ok(), qPrintable(found.errorText()));
        QCOMPARE(found.value->size(), 1);
        const Friend hit = found.value->at(0);
        QCOMPARE(hit.id, bob.id());
        QVERIFY(!hit.isFriend);
        carol.graph->read(pendingRemarkStoreProvider)->put(carol.id(), hit.id, "Bobby");
        QVERIFY(!test::runVoid(carolApi->sendRequest(hit.id, QStringLiteral("  hi, it's carol "))));
        QVERIFY(!test::runVoid(carol.graph->notifier(friendsProvider)->silentRefresh()));
        QVERIFY(!friendIn(carol, bob.id()));  // not accepted yet: the remark waits
        QCOMPARE(carol.graph->read(pendingRemarkStoreProvider)->all(carol.id()).value(bob.id()),
                 "Bobby");

        // Bob's count and list follow the link's friend event.
        QVERIFY(QTest::qWaitFor([&] { return pendingCount(bob) == 1; }, kWait));
        const auto* requests = bob.graph->notifier(friendRequestsProvider)->state().valueOrNull();
        QCOMPARE(requests->size(), 1);
        const FriendRequest received = requests->at(0);
        QCOMPARE(received.fromUser.id, carol.id());
        QCOMPARE(received.message, std::optional<QString>("hi, it's carol"));
        QVERIFY(received.isPending());

        const auto accepted =
            test::runVoid(bob.graph->notifier(friendRequestsProvider)->handle(received.id, true));
        QVERIFY2(!accepted, qPrintable(test::describe(accepted)));
        QCOMPARE(pendingCount(bob), 0);
        QVERIFY(friendIn(bob, carol.id()));
        QVERIFY(bob.conversationWith(carol));

        // Carol hears of it: bob is listed under her remark, which the
        // service now holds too, and the conversation appears.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Friend* b = friendIn(carol, bob.id());
                return b && b->displayName() == u"Bobby";
            },
            kWait));
        QVERIFY(carol.graph->read(pendingRemarkStoreProvider)->all(carol.id()).isEmpty());
        const auto detail =
            service->call("GET", "/api/friends/" + bob.id(), {}, carolAccount.accessToken);
        QCOMPARE(detail.data.toObject().value("remark").toString(), "Bobby");
        QVERIFY(QTest::qWaitFor([&] { return carol.conversationWith(bob).has_value(); }, kWait));

        // They chat.
        carol.chat(bob)->send("hello bob");
        QVERIFY(QTest::qWaitFor([&] { return withContent(bob.chat(carol), "hello bob"); }, kWait));

        // Bob deletes carol: her next message fails with the state that
        // offers to add him again.
        QVERIFY(!test::runVoid(bob.graph->read(friendApiProvider)->deleteFriend(carol.id())));
        QVERIFY(!test::runVoid(bob.graph->notifier(friendsProvider)->silentRefresh()));
        QVERIFY(!friendIn(bob, carol.id()));
        carol.chat(bob)->send("still there?");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = withContent(carol.chat(bob), "still there?");
                return m && m->sendStatus == SendStatus::failed;
            },
            kWait));
        const Message* failed = withContent(carol.chat(bob), "still there?");
        QCOMPARE(failed->failCode(), QStringLiteral("DELETED_BY_OTHER"));
        QVERIFY(failed->failReason().contains(u"删除"));
        QVERIFY(!withContent(bob.chat(carol), "still there?"));
    }
};

QTEST_GUILESS_MAIN(ContactsE2eTest)
#include "contacts_e2e_test.moc"

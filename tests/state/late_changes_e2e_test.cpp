// Signing out while a change is on its way to the real service: the change
// lands, and no request follows it, with or without a token (the service's
// request log says what reached it).

#include <QJsonArray>
#include <QtTest>

#include <functional>

#include "core/storage/preference_store.h"
#include "features/auth/auth_controller.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/account_lists.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

namespace {

constexpr int kWait = 15000;

// One client signed in through the public interface, its lists loaded. The
// real-time link stays off: its reloads would come at moments of their own,
// and this test counts every request.
struct Client {
    std::unique_ptr<Graph> graph;

    Client() {
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory()),
            socketServiceProvider.overrideWithValue(nullptr),
            messageLinkProvider.overrideWithValue(nullptr),
        });
    }
    AuthController* auth() const { return graph->notifier(authControllerProvider); }

    bool signInAndLoad(const QString& username) {
        if (!test::run(auth()->loginWithPassword(username, "pw123456")).value.value_or(false))
            return false;
        auto* friends = graph->notifier(friendsProvider);
        auto* requests = graph->notifier(friendRequestsProvider);
        auto* conversations = graph->notifier(conversationsProvider);
        auto* groups = graph->notifier(groupsProvider);
        return QTest::qWaitFor(
            [&] {
                return friends->state().isData() && requests->state().isData() &&
                       conversations->state().isData() && groups->state().isData();
            },
            kWait);
    }
};

}  // namespace

class LateChangesE2ETest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> _service;
    int _round = 0;

    // The requests the service logged after `since` ("METHOD path status"),
    // and the last sequence number it has given.
    std::pair<QStringList, qint64> requestsSince(qint64 since) {
        const QJsonObject data =
            _service->control("GET", QStringLiteral("requests?since=%1").arg(since))
                .data.toObject();
        QStringList out;
        for (const QJsonValue& v : data.value("requests").toArray()) {
            const QJsonObject r = v.toObject();
            out << QStringLiteral("%1 %2 %3")
                       .arg(r.value("method").toString(), r.value("path").toString())
                       .arg(r.value("status").toInt());
        }
        return {out, data.value("lastSeq").toInteger()};
    }

private slots:
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        _service = std::make_unique<ReferenceService>();
        QVERIFY2(_service->start(), qPrintable(_service->errorString()));
        qputenv("TALVEK_SERVICE_URL", _service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { _service.reset(); }

    void noRequestFollowsAChangeFinishingAfterSignOut_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("sent");  // the change's own request
        QTest::newRow("accept") << "accept"
                                << "POST /api/friends/handle";
        QTest::newRow("remark") << "remark"
                                << "PUT /api/friends/%1/remark";
        QTest::newRow("delete") << "delete"
                                << "DELETE /api/friends/%1";
        QTest::newRow("leave") << "leave"
                               << "POST /api/groups/%2/quit";
    }
    void noRequestFollowsAChangeFinishingAfterSignOut() {
        QFETCH(QString, change);
        QFETCH(QString, sent);
        // Fresh people for every round: the service keeps what each did.
        const QString n = QString::number(++_round);
        const auto ann = _service->createSignedIn("ann" + n);
        const auto ben = _service->createSignedIn("ben" + n);
        QVERIFY(ann.valid() && ben.valid());
        QString groupId;
        if (change == "accept") {
            const auto asked = _service->call(
                "POST", "/api/friends/request",
                QJsonObject{{"friendId", ann.userId}, {"message", "hi"}}, ben.accessToken);
            QVERIFY2(asked.ok(), qPrintable(asked.body.value("message").toString()));
        } else {
            QVERIFY(_service->befriend(ann.userId, ben.userId));
        }
        if (change == "leave") {
            const auto made = _service->call(
                "POST", "/api/groups",
                QJsonObject{{"name", "G"}, {"memberIds", QJsonArray{ann.userId}}}, ben.accessToken);
            QVERIFY2(made.ok(), qPrintable(made.body.value("message").toString()));
            groupId = QString::number(made.data.toObject().value("id").toInteger());
        }

        Client client;
        QVERIFY(client.signInAndLoad(ann.username));
        const QString benId = QString::number(ben.userId);
        std::function<QCoro::Task<>()> start;
        if (change == "accept") {
            const auto* requests =
                client.graph->notifier(friendRequestsProvider)->state().valueOrNull();
            QCOMPARE(requests->size(), 1);
            QVERIFY(requests->first().isPending());
            const QString requestId = requests->first().id;
            start = [&client, requestId] {
                return client.graph->notifier(friendRequestsProvider)->handle(requestId, true);
            };
        } else if (change == "remark") {
            start = [&] { return client.graph->notifier(friendsProvider)->setRemark(benId, "B"); };
        } else if (change == "delete") {
            start = [&] { return client.graph->notifier(friendsProvider)->remove(benId); };
        } else {
            start = [&] { return client.graph->notifier(groupsProvider)->quit(groupId); };
        }
        const qint64 since = requestsSince(0).second;

        // The change leaves with the session's token; the user signs out
        // before anything of it comes back.
        QCoro::Task<> changing = start();
        test::runVoid(client.auth()->logout());
        QVERIFY(!client.auth()->state().loggedIn);
        // The sign-out's notice to the service may overtake the change, which
        // the service then refuses as coming from a sign-in that ended.
        const std::exception_ptr error = test::runVoid(std::move(changing));
        const QString status = error ? QStringLiteral("401") : QStringLiteral("200");
        client.graph->flush();
        QCOMPARE(test::accountListsIn(*client.graph), QStringList());

        // The notice is the one request sign-out makes; whatever the client
        // sent after it would be logged before the request below.
        const QString notice = QStringLiteral("POST /api/users/logout 200");
        QVERIFY(QTest::qWaitFor([&] { return requestsSince(since).first.contains(notice); }));
        QVERIFY(_service->call("GET", "/api/users/profile", {}, ben.accessToken).ok());
        QStringList requests = requestsSince(since).first;
        QCOMPARE(requests.removeAll(notice), 1);
        const QString own = QString(sent).replace("%1", benId).replace("%2", groupId);
        QCOMPARE(requests, (QStringList{own + " " + status, "GET /api/users/profile 200"}));
    }
};

QTEST_GUILESS_MAIN(LateChangesE2ETest)
#include "late_changes_e2e_test.moc"

/*
 * Signs users in and out through the real controller, token storage and link, and checks both the
 * client's state and what the reference service recorded. initTestCase starts one service for all
 * the tests, publishes its address in the environment and creates the two users, so it has to run
 * before a client is built. Each test then makes its own Client with an empty store. The service
 * and its request log are shared between tests, so those that read the log first note the last
 * sequence number and ask only for later entries.
 */
#include <QtTest>

#include "core/config/api_endpoints.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/secret_protector.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "features/auth/auth_controller.h"
#include "state/app_root_state.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

using namespace talvek;

// Signing in and out against the real service, through the whole stack.
class SessionE2ETest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ReferenceService> _service;

    // One installation of the application. The store is in memory and new for each client, so a
    // test begins signed out whatever the one before it did.
    struct Client {
        std::shared_ptr<PreferenceStore> store = PreferenceStore::inMemory();
        test::FakeWindowHost window;
        std::unique_ptr<Graph> graph;
        std::unique_ptr<AppRootState> root;
        Client() {
            // The key is random for each client, which is enough because the store it protects
            // ends with the client. It is set before the graph exists, so nothing reads or writes
            // tokens without it.
            store->setSecretProtector(
                std::make_shared<AesGcmProtector>(secureRandomBytes(AesGcmProtector::kKeySize)));
            graph = std::make_unique<Graph>(
                std::vector<Override>{preferenceStoreProvider.overrideWithValue(store)});
            // Built last, because it works on the graph and takes its clock from there. The clock
            // is not overridden as in the scripted tests, so these tests wait in real time.
            root = std::make_unique<AppRootState>(*graph, &window, *graph->read(clockProvider),
                                                  AppRootState::Link{});
        }
        // The root was given a reference to the graph, so it has to go before the graph does.
        ~Client() {
            root.reset();
            graph.reset();
        }
        AuthController* auth() { return graph->notifier(authControllerProvider); }
        const AuthState& state() { return auth()->state(); }
    };

    // The tokens the service saw in the handshakes of a user's connections.
    QStringList handshakeTokens(qint64 userId) {
        // Missing or oddly typed JSON fields turn into empty objects and strings, so a connection
        // without handshake data is passed over instead of failing the test.
        QStringList tokens;
        for (const QJsonValue& c : _service->sockets(userId)) {
            const QJsonObject auth =
                c.toObject().value("handshake").toObject().value("auth").toObject();
            // Only connections that announce themselves as "pc" count; other device types of the
            // same user are left out.
            if (auth.value("deviceType").toString() == "pc")
                tokens << auth.value("token").toString();
        }
        return tokens;
    }

    // The service's log of requests to paths starting with `path` after
    // `since`, and the last sequence number it has given.
    std::pair<QJsonArray, qint64> requestLog(const QString& path, qint64 since = 0) {
        // With since left at 0 the log is asked for from its beginning. A caller that wants only a
        // starting point ignores the list and keeps the second value.
        const QJsonObject data =
            _service
                ->control("GET", QStringLiteral("requests?since=%1&path=%2").arg(since).arg(path))
                .data.toObject();
        return {data.value("requests").toArray(), data.value("lastSeq").toInteger()};
    }

private slots:
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        _service = std::make_unique<test::ReferenceService>();
        QVERIFY2(_service->start(), qPrintable(_service->errorString()));
        // The address is known once the service has started, and it must be in place before the
        // first Client builds its graph.
        qputenv("TALVEK_SERVICE_URL", _service->baseUrl().toString().toUtf8());
        QVERIFY(_service->createUser("ann", "ann-pass", {{"nickname", "Ann"}}).valid());
        QVERIFY(_service->createUser("ben", "ben-pass", {{"nickname", "Ben"}}).valid());
    }

    void signsInAndConnectsTheLinkWithItsToken() {
        Client c;
        QVERIFY(!c.state().loggedIn);
        // A task that failed carries no value, so value_or(false) makes an exception count as a
        // failed sign-in.
        QVERIFY(test::run(c.auth()->loginWithPassword("ann", "ann-pass")).value.value_or(false));
        QVERIFY(c.state().loggedIn);
        QCOMPARE(c.state().user->displayName(), QStringLiteral("Ann"));
        const QString token = c.graph->read(tokenStorageProvider)->accessToken().value_or("");
        QVERIFY(!token.isEmpty());
        const qint64 annId = c.state().user->id.toLongLong();
        // The link connects on its own after the sign-in has ended, so the service is polled for
        // up to ten seconds. Looking for the token among all handshakes allows for more than one
        // connection of the user.
        QVERIFY(QTest::qWaitFor([&] { return handshakeTokens(annId).contains(token); }, 10000));
        test::runVoid(c.auth()->logout());
    }

    void wrongPasswordKeepsTheServicesMessage() {
        Client c;
        // Here the default is true, so the check passes only if the sign-in really answered false;
        // an exception would fail the test.
        QVERIFY(!test::run(c.auth()->loginWithPassword("ann", "nope")).value.value_or(true));
        QVERIFY(!c.state().loggedIn);
        QVERIFY(c.state().error);
        QVERIFY(!c.state().error->isEmpty());
    }

    void refusedRenewalSignsTheUserOut() {
        Client c;
        QVERIFY(test::run(c.auth()->loginWithPassword("ann", "ann-pass")).value.value_or(false));
        const qint64 annId = c.state().user->id.toLongLong();
        // The tokens are revoked at the service alone. The client still holds them and believes it
        // is signed in until its next call.
        QVERIFY(_service->control("POST", "tokens/revoke", QJsonObject{{"userId", annId}}).ok());
        // Any service call now gets 401, and the refresh token is refused too.
        const auto profile = test::run(c.graph->read(authApiProvider)->profile());
        QVERIFY(!profile.ok());
        // The sign-out follows from the refused call and may end after it, hence the wait. The
        // checks after it make sure that the tokens, the cached user and the link went together.
        QVERIFY(QTest::qWaitFor([&] { return !c.state().loggedIn; }, 10000));
        QVERIFY(!c.graph->read(tokenStorageProvider)->accessToken());
        QVERIFY(!c.graph->read(tokenStorageProvider)->cachedUser());
        QVERIFY(!c.graph->read(socketServiceProvider)->connected());
    }

    void signingOutEndsTheSignInAtTheService() {
        // Only the sequence number is used: it keeps sign-outs of earlier tests out of the search
        // below.
        const qint64 since = requestLog(QStringLiteral("/none")).second;
        Client c;
        QVERIFY(test::run(c.auth()->loginWithPassword("ann", "ann-pass")).value.value_or(false));
        // Read before signing out, to be compared later with what the service was sent.
        const QString refreshToken =
            c.graph->read(tokenStorageProvider)->refreshToken().value_or("");
        QVERIFY(!refreshToken.isEmpty());
        test::runVoid(c.auth()->logout());
        QVERIFY(!c.state().loggedIn);
        // The notice reaches the service after the sign-out itself has ended.
        QJsonArray notices;
        // The lambda stores what it found, so when the wait succeeds the list already holds the
        // notice checked below.
        QVERIFY(QTest::qWaitFor(
            [&] {
                notices = requestLog(ApiEndpoints::logout, since).first;
                return !notices.isEmpty();
            },
            10000));
        const QJsonObject notice = notices.first().toObject();
        // Status 200 shows that the service accepted the notice, and the body shows that it named
        // this sign-in's refresh token.
        QCOMPARE(notice.value("status").toInt(), 200);
        QCOMPARE(notice.value("body").toObject().value("refreshToken").toString(), refreshToken);
        // A copy of the old refresh token is worth nothing now.
        const auto renewal = _service->call("POST", ApiEndpoints::authRefresh,
                                            QJsonObject{{"refreshToken", refreshToken}});
        QCOMPARE(renewal.status, 401);
    }

    void signingOutAndInAsAnotherUserUsesTheNewToken() {
        const qint64 since = requestLog(QStringLiteral("/none")).second;
        Client c;
        QVERIFY(test::run(c.auth()->loginWithPassword("ann", "ann-pass")).value.value_or(false));
        // Taken during the first account's session, so that both sign-ins can be compared with it.
        const QString deviceId = c.graph->read(tokenStorageProvider)->deviceId();
        QVERIFY(!deviceId.isEmpty());
        test::runVoid(c.auth()->logout());
        QVERIFY(test::run(c.auth()->loginWithPassword("ben", "ben-pass")).value.value_or(false));
        QCOMPARE(c.state().user->displayName(), QStringLiteral("Ben"));
        const QString token = c.graph->read(tokenStorageProvider)->accessToken().value_or("");
        const qint64 benId = c.state().user->id.toLongLong();
        // The link must have connected for the second user with the second token; a connection
        // still using the first one would not match.
        QVERIFY(QTest::qWaitFor([&] { return handshakeTokens(benId).contains(token); }, 10000));
        // The installation keeps its identity across accounts: the service
        // received the same identifier with both sign-ins.
        const QJsonArray logins = requestLog(ApiEndpoints::login, since).first;
        // Exactly two, one for each account: sign-ins of earlier tests lie before the noted
        // sequence number.
        QCOMPARE(logins.size(), 2);
        for (const QJsonValue& r : logins) {
            const QJsonObject headers = r.toObject().value("headers").toObject();
            QCOMPARE(headers.value("x-device-id").toString(), deviceId);
        }
    }
};

QTEST_GUILESS_MAIN(SessionE2ETest)
#include "session_e2e_test.moc"

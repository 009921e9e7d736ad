/*
 * Runs the sign-in calls against a local scripted server and checks both directions: which request
 * goes out, and what the caller gets from the reply. Every test gets a new server, in-memory token
 * storage, client and api from init(), so neither recorded requests nor tokens carry over. Each
 * test first queues a reply, then runs the call to its end, and only then looks at the recorded
 * request.
 */
#include <QTest>

#include "core/async/system_clock.h"
#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ScriptedHttpServer;
using talvek::test::ScriptedReply;

namespace {

// The user id is a number here on purpose: the test expects it back as the text "5", so the
// conversion is covered too.
QJsonValue signedIn() {
    return QJsonObject{{"success", true},
                       {"data", QJsonObject{{"accessToken", "A"},
                                            {"refreshToken", "R"},
                                            {"user", QJsonObject{{"id", 5}, {"nickname", "岚"}}}}}};
}

}  // namespace

class AuthApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<AuthApi> api;
    SystemClock clock;

private slots:
    void init() {
        server = std::make_unique<ScriptedHttpServer>();
        auto storage = std::make_shared<TokenStorage>(PreferenceStore::inMemory());
        client = std::make_shared<ApiClient>([] {}, storage, clock, server->baseUrl());
        api = std::make_unique<AuthApi>(client);
    }
    // Released from the user down to what it uses: the api holds the client, and the client talks
    // to the server's address.
    void cleanup() {
        api.reset();
        client.reset();
        server.reset();
    }

    void signInCallsPostTheirFieldsToTheirPaths_data() {
        // Only "login" is told apart; any other name runs loginByCode. The arguments are written
        // out in the test itself, so a change to a body here needs the same change there.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("password") << "login" << ApiEndpoints::login
                                  << QJsonObject{{"username", "ann"}, {"password", "p w"}};
        QTest::newRow("code") << "loginByCode" << ApiEndpoints::loginByCode
                              << QJsonObject{{"phone", "13800138000"}, {"code", "123456"}};
    }
    void signInCallsPostTheirFieldsToTheirPaths() {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        server->enqueue(ScriptedReply::json(200, signedIn()));
        const auto out = call == "login" ? test::run(api->login("ann", "p w"))
                                         : test::run(api->loginByCode("13800138000", "123456"));
        QVERIFY2(out.ok(), qPrintable(out.errorText()));
        QCOMPARE(out.value->accessToken, QStringLiteral("A"));
        // The refresh token is optional in the result, so the expected value is wrapped to tell
        // "R" from "none given".
        QCOMPARE(out.value->refreshToken, std::optional<QString>("R"));
        QCOMPARE(out.value->user->id, QStringLiteral("5"));

        QCOMPARE(server->requests().size(), 1);
        const auto& r = server->requests().at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, path);
        // Compared as parsed JSON, so the order of the fields in the body doesn't matter, while an
        // extra or missing field fails.
        QCOMPARE(r.json(), QJsonValue(body));
        QVERIFY(!r.hasHeader("Authorization"));  // nobody is signed in yet
    }

    void sendCodePostsThePhone() {
        server->enqueue(ScriptedReply::json(200, QJsonObject{{"success", true}}));
        // runVoid hands back the error, and a null one means success, hence the negation.
        QVERIFY(!test::runVoid(api->sendCode("13800138000")));
        const auto& r = server->requests().at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, ApiEndpoints::sendCode);
        QCOMPARE(r.json(), QJsonValue(QJsonObject{{"phone", "13800138000"}}));
    }

    void refusedCodeRequestRaisesTheServicesMessage() {
        // The status is an error and the body says so as well. The caller must see the service's
        // own sentence, not a general text about status 429.
        server->enqueue(ScriptedReply::json(
            429, QJsonObject{{"success", false}, {"message", "验证码发送过于频繁"}}));
        const auto e = test::runVoid(api->sendCode("13800138000"));
        QCOMPARE(test::describe(e), QStringLiteral("验证码发送过于频繁"));
    }
};

QTEST_GUILESS_MAIN(AuthApiTest)
#include "auth_api_test.moc"

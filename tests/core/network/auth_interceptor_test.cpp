/*
 * Drives an API client against a scripted server to check what follows a 401: renewing the token
 * pair, retrying the request, and what storage holds afterwards. Each test builds its own fixture,
 * stores tokens, queues replies by path before sending, then compares the result with the recorded
 * requests and the f.unauthorized count. Replies for one path are used in the order queued, so the
 * first answers the original attempt and the second its retry. Tests about overlapping work hold a
 * reply, wait until the server has seen a given number of requests, act, and then release it.
 */
#include <QtTest>

#include "core/config/api_endpoints.h"
#include "core/network/api_test_support.h"
#include "core/network/token_refresher.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Expected when a refused request's 401 carried no message of its own; a 401 with a message
// surfaces that message instead.
const QString kSignedOut = QStringLiteral("登录已失效，请重新登录");
const QString kRefresh = ApiEndpoints::authRefresh;

// The brackets let a bare value such as a string parse, since a document is read as an array or
// object. For "[1]" the text becomes "[[1]]" and element 0 is the array [1]. Malformed text leaves
// an empty array, so the result is an undefined value.
QJsonValue parse(const QByteArray& json) {
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

// Without a message the body is empty and the client has to supply its own text. With one, a test
// can tell which of several 401s reached the caller.
ScriptedReply unauthorized(const char* message = nullptr) {
    return message ? ScriptedReply::json(401, QJsonObject{{"message", message}})
                   : ScriptedReply::empty(401);
}

// Builds the reply with camel-case names nested in "data"; renewalOutcomes sends raw bodies to
// cover the other accepted shapes.
ScriptedReply renewed(const char* access, const char* refresh) {
    return ScriptedReply::json(
        200,
        QJsonObject{{"success", true},
                    {"data", QJsonObject{{"accessToken", access}, {"refreshToken", refresh}}}});
}

// A held reply stays with the server until releaseHeld(), which gives a test time to change the
// session or start another request while this one is pending.
ScriptedReply held(ScriptedReply r) {
    r.hold = true;
    return r;
}

}  // namespace

class AuthInterceptorTest : public QObject {
    Q_OBJECT
private slots:
    // The GET row carries a query and the POST row a JSON body, so between them the retry is
    // checked for both ways of passing data.
    void renewsOnceAndRetriesTheSameRequestWithTheNewToken_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GET with query") << QByteArray("GET");
        QTest::newRow("POST with body") << QByteArray("POST");
    }
    void renewsOnceAndRetriesTheSameRequestWithTheNewToken() {
        QFETCH(QByteArray, method);
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue("/api/friends", unauthorized());
        f.server.enqueue("/api/friends",
                         ScriptedReply::json(200, parse(R"({"data":[1],"code":0})")));
        // Queue order matters only within a path, so this reply can be queued after both of the
        // /api/friends ones and still be used between them.
        f.server.enqueue(kRefresh, renewed("new-access", "new-refresh"));

        const auto out = method == "GET"
                             ? run(f.api->get("/api/friends", {{"page", "2"}}))
                             : run(f.api->post("/api/friends", QJsonObject{{"remark", "老王"}}));
        QVERIFY2(out.ok(), qPrintable(out.errorText()));
        QCOMPARE(*out.value, parse("[1]"));  // the retry's reply goes through the envelope

        // Expected order: 0 is the refused attempt, 1 the renewal, 2 the retry. The size check
        // comes first because the indexing below relies on it.
        const auto& r = f.server.requests();
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0].header("Authorization"), QByteArray("Bearer old-access"));
        QCOMPARE(r[1].path, kRefresh);
        QCOMPARE(r[1].method, QByteArray("POST"));
        // The renewal identifies itself by the refresh token in its body, so the refused access
        // token must not travel with it. The device and agent headers still have to match those of
        // the ordinary request.
        QVERIFY(!r[1].hasHeader("Authorization"));
        QCOMPARE(r[1].header("x-device-id"), r[0].header("x-device-id"));
        QCOMPARE(r[1].header("User-Agent"), r[0].header("User-Agent"));
        // Whole objects are compared, so an extra field in the renewal body would fail as well as
        // a wrong token.
        QCOMPARE(r[1].json(), QJsonValue(QJsonObject{{"refreshToken", "old-refresh"}}));
        QCOMPARE(r[2].header("Authorization"), QByteArray("Bearer new-access"));
        // Apart from the new token the retry must repeat the first attempt; a lost query or body
        // would show up in these comparisons.
        QCOMPARE(r[2].method, r[0].method);
        QCOMPARE(r[2].target, r[0].target);
        QCOMPARE(r[2].body, r[0].body);
        QCOMPARE(r[2].header("x-device-id"), r[0].header("x-device-id"));
        QCOMPARE(f.storage->accessToken(), QStringLiteral("new-access"));
        QCOMPARE(f.storage->refreshToken(), QStringLiteral("new-refresh"));
        // A 401 that was recovered from is not reported as a lost session.
        QCOMPARE(f.unauthorized, 0);
    }

    // Three outcomes are told apart. "success" stores the new tokens, "invalid" ends the session,
    // and "transient" fails the request but leaves the session as it was. For "invalid" rows the
    // last two columns are not compared; the test checks that both tokens are absent.
    void renewalOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("access");   // after the renewal
        QTest::addColumn<QString>("refresh");  // after the renewal
        QTest::newRow("plain names")
            << 200 << QByteArray(R"({"accessToken":"A","refreshToken":"R"})") << "success"
            << "A"
            << "R";
        QTest::newRow("snake-case inside data")
            << 200
            << QByteArray(R"({"success":true,"data":{"access_token":"A","refresh_token":"R"}})")
            << "success"
            << "A"
            << "R";
        // Only the access token is replaced here, so the next renewal still has "old-refresh" to
        // send.
        QTest::newRow("no refresh token keeps the old one")
            << 200 << QByteArray(R"({"data":{"accessToken":"A"}})") << "success"
            << "A"
            << "old-refresh";
        // A readable 200 without a usable access token counts as a refusal, even with "success"
        // set to true. The next row shows that an empty string is treated like a missing one.
        QTest::newRow("no access token")
            << 200 << QByteArray(R"({"success":true,"data":{}})") << "invalid"
            << ""
            << "";
        QTest::newRow("empty access token")
            << 200 << QByteArray(R"({"accessToken":""})") << "invalid"
            << ""
            << "";
        QTest::newRow("refused 401")
            << 401 << QByteArray(R"({"message":"refresh expired"})") << "invalid"
            << ""
            << "";
        QTest::newRow("refused 403") << 403 << QByteArray() << "invalid"
                                     << ""
                                     << "";
        // A failing server says nothing about whether the refresh token is still good, so the user
        // stays signed in.
        QTest::newRow("server error") << 500 << QByteArray() << "transient"
                                      << "old-access"
                                      << "old-refresh";
        // The status is 200 and the content type says JSON, yet the body cannot be parsed. That is
        // grouped with server errors, not with the readable reply that lacks a token, so a gateway
        // page does not end the session.
        QTest::newRow("unreadable reply")
            << 200 << QByteArray("<html>gateway</html>") << "transient"
            << "old-access"
            << "old-refresh";
    }
    void renewalOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        // Read before the request so that the "invalid" branch can show the id outlives the
        // clearing of the session.
        const QString deviceId = f.storage->deviceId();
        f.server.enqueue("/api/groups", unauthorized());
        // Used up only when the renewal succeeds. Were a retry sent after a failed renewal, it
        // would get this 200 and the error checks below would fail.
        f.server.enqueue("/api/groups", ScriptedReply::json(200, QJsonArray{}));
        f.server.enqueue(kRefresh, ScriptedReply::text(status, body, "application/json"));

        const auto out = run(f.api->get("/api/groups"));
        // Holds for every row: a renewal that fails, even with a 500, is not attempted again for
        // the same request.
        QCOMPARE(f.server.requestsTo(kRefresh).size(), 1);
        if (outcome == "success") {
            QVERIFY2(out.ok(), qPrintable(out.errorText()));
            QCOMPARE(f.storage->accessToken(), access);
            QCOMPARE(f.storage->refreshToken(), refresh);
            QCOMPARE(f.unauthorized, 0);
        } else if (outcome == "invalid") {
            QCOMPARE(out.errorText(), kSignedOut);
            // Tokens and cached user go together, while the device id belongs to the installation
            // and has to stay.
            QVERIFY(!f.storage->accessToken());
            QVERIFY(!f.storage->refreshToken());
            QVERIFY(!f.storage->cachedUser());
            QCOMPARE(f.storage->deviceId(), deviceId);
            QCOMPARE(f.unauthorized, 1);
        } else {
            // The caller sees the same text as for a refusal; the difference lies in the stored
            // session and in the count staying at 0.
            QCOMPARE(out.errorText(), kSignedOut);
            QCOMPARE(f.storage->accessToken(), access);
            QCOMPARE(f.storage->refreshToken(), refresh);
            QVERIFY(f.storage->cachedUser());
            QCOMPARE(f.unauthorized, 0);
        }
    }

    // A renewal still out when the user signs out, or when another user
    // signs in: whatever it brings back belongs to no one.
    void renewalAnsweredAfterTheSessionChangedIsDropped_data() {
        QTest::addColumn<bool>("anotherUser");
        QTest::addColumn<bool>("refused");
        QTest::newRow("signed out, renewed") << false << false;
        QTest::newRow("signed out, refused") << false << true;
        QTest::newRow("another user, renewed") << true << false;
        QTest::newRow("another user, refused") << true << true;
    }
    void renewalAnsweredAfterTheSessionChangedIsDropped() {
        QFETCH(bool, anotherUser);
        QFETCH(bool, refused);
        ApiFixture f;
        f.signIn("a-access", "a-refresh");
        f.server.enqueue("/api/friends", unauthorized());
        // Both kinds of answer are dangerous when late: a renewal could write "a2" over the new
        // state, and a refusal could clear or sign out the user who has just arrived.
        f.server.enqueue(kRefresh, held(refused ? unauthorized() : renewed("a2", "a2-refresh")));
        Started<QJsonValue> request(f.api->get("/api/friends"));
        QVERIFY(f.server.waitForRequests(2));  // the renewal is out

        // The session has to change before releaseHeld(), otherwise the renewal would be handled
        // while its own session is still current.
        runVoid(f.storage->clear());
        if (anotherUser) f.signIn("b-access", "b-refresh");
        f.server.releaseHeld();
        // Dropping the renewal must still complete the waiting request, with an error, instead of
        // leaving it pending.
        QVERIFY(request.waitDone());

        QVERIFY(!request.ok());
        QCOMPARE(f.server.requests().size(), 2);  // no retry as anyone
        QCOMPARE(f.unauthorized, 0);              // the new session is not signed out
        // Comparing optionals covers both cases: after a plain sign-out nothing may be stored, and
        // after a new sign-in exactly the second user's token.
        QCOMPARE(f.storage->accessToken(),
                 anotherUser ? std::optional<QString>("b-access") : std::nullopt);
        QCOMPARE(f.storage->refreshToken(),
                 anotherUser ? std::optional<QString>("b-refresh") : std::nullopt);
    }

    // The other order: the renewal lands first, then the session changes.
    void sessionChangeAfterTheRenewalKeepsOnlyTheNewSession() {
        ApiFixture f;
        f.signIn("a-access", "a-refresh");
        f.server.enqueue("/api/friends", unauthorized());
        f.server.enqueue("/api/friends", ScriptedReply::json(200, QJsonArray{}));
        f.server.enqueue(kRefresh, renewed("a2", "a2-refresh"));
        QVERIFY(run(f.api->get("/api/friends")).ok());
        QCOMPARE(f.storage->refreshToken(), QStringLiteral("a2-refresh"));
        // run() has already returned, so the renewed pair is in storage and clear() has to remove
        // "a2-refresh", not just the tokens from signIn.
        runVoid(f.storage->clear());
        QVERIFY(!f.storage->accessToken());
        f.signIn("b-access", "b-refresh");
        QCOMPARE(f.storage->accessToken(), QStringLiteral("b-access"));
        QCOMPARE(f.storage->refreshToken(), QStringLiteral("b-refresh"));
    }

    // With no refresh token there is nothing to send, so the 401 ends the session at once: one
    // request in total, storage cleared and one report. The user is saved by hand because signIn
    // is not used, and the cachedUser check needs something to have been removed.
    void withoutARefreshTokenNoRenewalIsAsked() {
        ApiFixture f;
        runVoid(f.storage->save("old-access", std::nullopt));
        runVoid(f.storage->saveUser(QJsonObject{{"id", "1"}}));
        f.server.enqueue("/api/friends", unauthorized());
        QCOMPARE(run(f.api->get("/api/friends")).errorText(), kSignedOut);
        QCOMPARE(f.server.requests().size(), 1);
        QVERIFY(!f.storage->accessToken());
        QVERIFY(!f.storage->cachedUser());
        QCOMPARE(f.unauthorized, 1);
    }

    void renewalThatTimesOutKeepsTheSession() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue("/api/friends", unauthorized());
        ScriptedReply silent;
        // The server takes the renewal and gives no answer, so only the client's own timeout can
        // end it.
        silent.stall = ScriptedReply::Stall::beforeAnswer;
        f.server.enqueue(kRefresh, silent);
        Started<QJsonValue> request(f.api->get("/api/friends"));
        QVERIFY(f.server.waitForRequests(2));
        // Runs the event loop briefly before the test clock jumps. The 20'000 step then expires
        // the renewal without a real wait, and the result matches the "transient" outcome above.
        QTest::qWait(20);
        f.clock.advance(20'000);
        QVERIFY(request.waitDone());
        QCOMPARE(request.error(), kSignedOut);
        QCOMPARE(f.storage->accessToken(), QStringLiteral("old-access"));
        QCOMPARE(f.unauthorized, 0);
    }

    // A 401 from the renewal path itself is passed straight to the caller with the server's
    // message. Renewing in response would send another call to the same path and could go round in
    // circles.
    void unauthorisedRenewalCallIsNeverRenewed() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue(kRefresh, unauthorized("bad refresh token"));
        QCOMPARE(run(f.api->post(kRefresh, QJsonObject{{"refreshToken", "x"}})).errorText(),
                 QStringLiteral("bad refresh token"));
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.storage->accessToken(), QStringLiteral("old-access"));
        QCOMPARE(f.unauthorized, 0);
    }

    // The renewal works but the retry gets 401 again. The caller receives "first", not "second",
    // and the three requests show that no second renewal follows. The new token stays stored and
    // the session is not reported as lost.
    void retryRefusedAgainGivesTheFirstFailure() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue("/api/groups", unauthorized("first"));
        f.server.enqueue("/api/groups", unauthorized("second"));
        f.server.enqueue(kRefresh, renewed("new-access", "new-refresh"));
        QCOMPARE(run(f.api->get("/api/groups")).errorText(), QStringLiteral("first"));
        QCOMPARE(f.server.requestsTo(kRefresh).size(), 1);
        QCOMPARE(f.server.requests().size(), 3);
        QCOMPARE(f.storage->accessToken(), QStringLiteral("new-access"));
        QCOMPARE(f.unauthorized, 0);
    }

    void concurrentRefusalsShareOneRenewal() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        // Holding both refusals makes sure the two requests leave with the old token before either
        // one can trigger a renewal.
        f.server.enqueue("/a", held(unauthorized()));
        f.server.enqueue("/b", held(unauthorized()));
        f.server.enqueue("/a", ScriptedReply::json(200, QJsonValue("a")));
        f.server.enqueue("/b", ScriptedReply::json(200, QJsonValue("b")));
        f.server.enqueue(kRefresh, renewed("new-access", "new-refresh"));
        Started<QJsonValue> a(f.api->get("/a"));
        Started<QJsonValue> b(f.api->get("/b"));
        QVERIFY(f.server.waitForRequests(2));  // both out with the old token
        f.server.releaseHeld();
        QVERIFY(a.waitDone());
        QVERIFY(b.waitDone());
        QCOMPARE(a.value(), QJsonValue("a"));
        QCOMPARE(b.value(), QJsonValue("b"));
        QCOMPARE(f.server.requestsTo(kRefresh).size(), 1);
        // Requests 0 and 1 are the originals and 2 is the shared renewal, so the retries start at
        // index 3.
        for (const auto& r : f.server.requests().mid(3)) {
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer new-access"));
        }
    }

    void secondCallerSharesTheRenewalInFlight() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue("/a", unauthorized());
        f.server.enqueue("/a", ScriptedReply::json(200, QJsonValue("a")));
        f.server.enqueue(kRefresh, held(renewed("new-access", "new-refresh")));
        Started<QJsonValue> a(f.api->get("/a"));
        QVERIFY(f.server.waitForRequests(2));  // the renewal is out
        // Joins by calling refresh() directly while the interceptor's renewal is still held. Both
        // callers must get their result from that single request.
        Started<RefreshOutcome> link(f.api->tokenRefresher()->refresh());
        f.server.releaseHeld();
        QVERIFY(a.waitDone());
        QVERIFY(link.waitDone());
        QCOMPARE(a.value(), QJsonValue("a"));
        QCOMPARE(int(link.value()), int(RefreshOutcome::success));
        QCOMPARE(f.server.requestsTo(kRefresh).size(), 1);

        // Once finished it is forgotten: the next caller renews afresh.
        f.server.enqueue(kRefresh, renewed("newer-access", "newer-refresh"));
        QCOMPARE(int(*run(f.api->tokenRefresher()->refresh()).value), int(RefreshOutcome::success));
        QCOMPARE(f.server.requestsTo(kRefresh).size(), 2);
        // The second renewal sends "new-refresh", so it reads the token stored by the first one
        // and not the one from sign-in.
        QCOMPARE(f.server.requestsTo(kRefresh)[1].json(),
                 QJsonValue(QJsonObject{{"refreshToken", "new-refresh"}}));
    }

    void refusedRenewalSignsOutOncePerFailingRequest() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue("/a", held(unauthorized()));
        f.server.enqueue("/b", held(unauthorized()));
        f.server.enqueue(kRefresh, unauthorized());
        Started<QJsonValue> a(f.api->get("/a"));
        Started<QJsonValue> b(f.api->get("/b"));
        QVERIFY(f.server.waitForRequests(2));
        f.server.releaseHeld();
        QVERIFY(a.waitDone());
        QVERIFY(b.waitDone());
        QCOMPARE(a.error(), kSignedOut);
        QCOMPARE(b.error(), kSignedOut);
        // The count follows failing requests, not renewals: two requests fail, so it reaches 2
        // although the server was asked once.
        QCOMPARE(f.unauthorized, 2);
        // The second found no refresh token left and asked nothing.
        QCOMPARE(f.server.requestsTo(kRefresh).size(), 1);
    }

    // A 500 needs no renewal, yet its error is delivered only after the recovery already under way
    // has finished. Requests arrive as /a, renewal, /b, hence the waits for 2 and then 3.
    void laterFailureWaitsForTheEarlierOnesRecovery() {
        ApiFixture f;
        f.signIn("old-access", "old-refresh");
        f.server.enqueue("/a", unauthorized());
        f.server.enqueue("/a", ScriptedReply::json(200, QJsonValue("a")));
        f.server.enqueue(kRefresh, held(renewed("new-access", "new-refresh")));
        f.server.enqueue("/b", ScriptedReply::json(500, QJsonObject{{"message", "忙"}}));
        Started<QJsonValue> a(f.api->get("/a"));
        QVERIFY(f.server.waitForRequests(2));  // /a refused, renewal out
        Started<QJsonValue> b(f.api->get("/b"));
        QVERIFY(f.server.waitForRequests(3));
        // Gives the 500 time to reach the client; without the pause, the next check could pass
        // merely because the reply had not arrived yet.
        QTest::qWait(20);
        QVERIFY(!b.done());  // queued behind the recovery of /a
        f.server.releaseHeld();
        QVERIFY(b.waitDone());
        QVERIFY(a.waitDone());
        QCOMPARE(a.value(), QJsonValue("a"));
        QCOMPARE(b.error(), QStringLiteral("忙"));
    }
};

// Runs the slots under a core application with an event loop but no GUI. The .moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AuthInterceptorTest)
#include "auth_interceptor_test.moc"

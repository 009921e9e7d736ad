/*
 * Drives AuthController through start-up with and without a stored token, sign-in, profile loading
 * and sign-out. Fixture supplies in-memory storage, a scripted service, a manual clock and a
 * socket whose opened tokens are recorded. The controller reads the storage while it is being
 * built, so tests save tokens and script the service's failures before calling make. Profile
 * retries then move only when a test advances the clock.
 */
#include <QtTest>

#include "core/async/deferred.h"
#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/secret_protector.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "features/auth/auth_controller.h"
#include "support/fake_auth_api.h"
#include "support/silent_socket.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// The refresh token is derived from the access token, "t1" giving "t1-refresh", so a test can tell
// which sign-in a stored token came from. Without a user the reply makes the controller load the
// profile itself.
AuthResult result(const QString& token, std::optional<User> user = std::nullopt) {
    AuthResult r;
    r.accessToken = token;
    r.refreshToken = token + "-refresh";
    r.user = std::move(user);
    return r;
}

User named(const QString& id, const QString& nickname) {
    User u;
    u.id = id;
    u.nickname = nickname;
    return u;
}

// Declare it before the controller in each test: the controller gets raw pointers to the clock and
// the socket and a callback that uses this object. Members are destroyed in reverse order, so the
// socket goes before the clock and the token list it was given.
struct Fixture {
    ManualClock clock;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::inMemory();
    std::shared_ptr<TokenStorage> storage;
    std::shared_ptr<test::FakeAuthApi> api = std::make_shared<test::FakeAuthApi>();
    QStringList openedTokens;
    std::unique_ptr<SocketService> socket;
    int resets = 0;

    Fixture() {
        // Each fixture has a fresh random key. That is enough because the preferences live in
        // memory and no later run has to read them.
        store->setSecretProtector(
            std::make_shared<AesGcmProtector>(secureRandomBytes(AesGcmProtector::kKeySize)));
        storage = std::make_shared<TokenStorage>(store);
        // The list passed here is where tests see which token the socket was opened with, and in
        // what order.
        socket = std::make_unique<SocketService>(clock, QUrl("http://127.0.0.1:1"),
                                                 test::silentConnections(&openedTokens));
    }
    std::unique_ptr<AuthController> make() {
        AuthController::Deps deps;
        deps.storage = storage;
        deps.api = api;
        deps.socket = socket.get();
        deps.clock = &clock;
        // Counts the calls and clears nothing, so a test can check that sign-out asks for the
        // reset exactly once.
        deps.resetAccountScopedState = [this] { ++resets; };
        return std::make_unique<AuthController>(std::move(deps));
    }
};

}  // namespace

class AuthControllerTest : public QObject {
    Q_OBJECT
private slots:
    void startsSignedOutWithoutStoredToken() {
        Fixture f;
        auto auth = f.make();
        QVERIFY(!auth->state().loggedIn);
        QCOMPARE(f.api->profileCalls, 0);
        QVERIFY(f.openedTokens.isEmpty());
    }

    void storedTokenWithoutCachedUserShowsAtOnceThenFillsTheProfile() {
        Fixture f;
        test::runVoid(f.storage->save("stored", QString("r")));
        // The first profile request fails during make, so the state seen right after it has a
        // token but no user.
        f.api->profileFailuresLeft = 1;
        auto auth = f.make();
        QVERIFY(auth->state().loggedIn);
        QVERIFY(!auth->state().user);  // no waiting for the service
        QCOMPARE(f.openedTokens, QStringList{"stored"});
        f.clock.advance(2000);  // the second attempt after 2 s
        QCOMPARE(f.api->profileCalls, 2);
        QCOMPARE(auth->state().user->displayName(), QStringLiteral("From profile"));
        // The profile that arrived is also written to the storage, where the next start can find
        // it as the cached user.
        QCOMPARE(User::fromJson(*f.storage->cachedUser()).id, QStringLiteral("42"));
    }

    void cachedUserIsShownBeforeTheProfileArrives() {
        Fixture f;
        test::runVoid(f.storage->save("stored", std::nullopt));
        test::runVoid(f.storage->saveUser(named("7", "Cached").toJson()));
        // The profile request made at start fails, so the user shown can only be the cached one.
        f.api->profileFailuresLeft = 6;
        auto auth = f.make();
        QCOMPARE(auth->state().user->displayName(), QStringLiteral("Cached"));
    }

    void serviceDownMakesSixAttemptsOverThirtySecondsThenStops() {
        Fixture f;
        test::runVoid(f.storage->save("stored", std::nullopt));
        f.api->profileFailuresLeft = 100;
        auto auth = f.make();
        QCOMPARE(f.api->profileCalls, 1);
        // Seconds between attempts. Counted from the start, the six requests fall at 0, 2, 6, 12,
        // 20 and 30 seconds.
        const QList<int> waits{2, 4, 6, 8, 10};
        for (int i = 0; i < waits.size(); ++i) {
            // Stops one millisecond short of the wait, then crosses it. For the first wait, 1999
            // ms leaves one call and 2000 ms gives two, so an attempt that is early or late fails
            // the test.
            f.clock.advance(waits[i] * 1000 - 1);
            QCOMPARE(f.api->profileCalls, i + 1);
            f.clock.advance(1);
            QCOMPARE(f.api->profileCalls, i + 2);
        }
        // Ten more minutes bring no seventh attempt, and giving up on the profile does not end the
        // session.
        f.clock.advance(600'000);
        QCOMPARE(f.api->profileCalls, 6);
        QVERIFY(auth->state().loggedIn);
    }

    void replyWithoutTokenStaysSignedOut() {
        Fixture f;
        // A default reply has an empty access token. The controller treats that as a failed
        // sign-in: the task ends with false, the error is set and nothing is stored.
        f.api->onLogin = [](QString, QString) { return AuthResult{}; };
        auto auth = f.make();
        const auto ok = test::run(auth->loginWithPassword("alice", "pw"));
        QCOMPARE(ok.value, std::optional<bool>(false));
        QCOMPARE(auth->state().error, std::optional<QString>("登录失败：未返回 token"));
        QVERIFY(!auth->state().loggedIn);
        QVERIFY(!auth->state().loading);
        QVERIFY(!f.storage->accessToken());
    }

    void refusedSignInShowsTheServicesMessage() {
        Fixture f;
        // An exception from the service does not reach the caller. It becomes the result false,
        // and its text becomes the error in the state.
        f.api->onLogin = [](QString, QString) -> AuthResult {
            throw ApiException(QStringLiteral("账号或密码错误"));
        };
        auto auth = f.make();
        QCOMPARE(test::run(auth->loginWithPassword("alice", "bad")).value,
                 std::optional<bool>(false));
        QCOMPARE(auth->state().error, std::optional<QString>("账号或密码错误"));
    }

    void loadingIsTrueOnlyWhileTheRequestRuns() {
        Fixture f;
        // Holds the reply back so the loading state can be observed. The checks after resolve
        // follow at once, so resolving must carry the sign-in through to its end.
        f.api->pendingLogin = Deferred<AuthResult>();
        auto auth = f.make();
        auto task = auth->loginWithPassword("alice", "pw");
        QVERIFY(auth->state().loading);
        f.api->pendingLogin->resolve(result("t1", named("1", "Alice")));
        QVERIFY(!auth->state().loading);
        QVERIFY(auth->state().loggedIn);
    }

    void tokenWithoutUserSignsInAtOnceAndLoadsTheProfile() {
        Fixture f;
        f.api->onLogin = [](QString, QString) { return result("t1"); };
        auto auth = f.make();
        QVERIFY(test::run(auth->loginWithPassword("alice", "pw")).value.value_or(false));
        QVERIFY(auth->state().loggedIn);
        QCOMPARE(f.api->profileCalls, 1);
        QCOMPARE(auth->state().user->id, QStringLiteral("42"));
        QCOMPARE(f.storage->refreshToken(), std::optional<QString>("t1-refresh"));
    }

    void signOutThenInAsAnotherUserUsesTheNewToken() {
        Fixture f;
        // Token and user both derive from the name, so what is left from the first session can be
        // told from the second.
        f.api->onLogin = [](QString name, QString) {
            return result(name + "-token", named(name, name));
        };
        auto auth = f.make();
        QVERIFY(test::run(auth->loginWithPassword("alice", "pw")).value.value_or(false));
        test::runVoid(auth->logout());
        QCOMPARE(f.resets, 1);
        QVERIFY(!auth->state().loggedIn);
        QVERIFY(!auth->state().user);
        QVERIFY(!f.storage->accessToken());
        QVERIFY(!f.storage->cachedUser());
        QVERIFY(test::run(auth->loginWithPassword("bob", "pw")).value.value_or(false));
        QCOMPARE(f.openedTokens, (QStringList{"alice-token", "bob-token"}));
        QCOMPARE(auth->state().user->id, QStringLiteral("bob"));
    }

    // Sign-out tells the service which sign-in ended, and never waits for
    // the answer: a service that does not answer, or a failed notice,
    // changes nothing of the sign-out.
    void signOutTellsTheServiceWithoutWaiting_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no answer") << false << false;
        QTest::newRow("failed") << true << true;
        QTest::newRow("answered") << true << false;
    }
    void signOutTellsTheServiceWithoutWaiting() {
        QFETCH(bool, answered);
        QFETCH(bool, fails);
        Fixture f;
        f.api->onLogin = [](QString name, QString) { return result(name, named(name, name)); };
        f.api->pendingLogout = Deferred<bool>();
        f.api->logoutFails = fails;
        auto auth = f.make();
        QVERIFY(test::run(auth->loginWithPassword("alice", "pw")).value.value_or(false));
        // In the answered rows the reply is ready before sign-out begins; in the other row it
        // stays open until the checks are done.
        if (answered) f.api->pendingLogout->resolve(true);
        bool done = false;
        // Sign-out runs detached and sets a flag at its end, so if it waited for the service the
        // test would fail after two seconds and not hang. The lambda takes parameters and captures
        // nothing, because captures would die with the temporary lambda while the coroutine is
        // still suspended.
        detach(
            [](AuthController* a, bool* d) -> QCoro::Task<> {
                co_await a->logout();
                *d = true;
            }(auth.get(), &done),
            lcUi);
        QVERIFY(QTest::qWaitFor([&] { return done; }, 2000));
        QVERIFY(!auth->state().loggedIn);
        QVERIFY(!f.storage->refreshToken());
        // The notice carries the refresh token, then the access token. Both are gone from the
        // storage by now, so they must have been read before it was cleared.
        QCOMPARE(f.api->logouts, (QList<QPair<QString, QString>>{{"alice-refresh", "alice"}}));
        // In the unanswered row this lets the waiting notice finish before the fixture goes.
        f.api->pendingLogout->resolve(true);
    }

    void nothingToTellWhenTheTokensWereAlreadyCleared() {
        Fixture f;
        f.api->onLogin = [](QString name, QString) { return result(name, named(name, name)); };
        auto auth = f.make();
        QVERIFY(test::run(auth->loginWithPassword("alice", "pw")).value.value_or(false));
        // As the request interceptor does when the service refuses the session.
        test::runVoid(f.storage->clear());
        // With no tokens left there is nothing to name in a notice, so the service is not called,
        // but the state must still become signed out.
        test::runVoid(auth->logout());
        QVERIFY(!auth->state().loggedIn);
        QVERIFY(f.api->logouts.isEmpty());
    }

    void lateProfileOfAnEndedSessionIsDiscarded() {
        Fixture f;
        test::runVoid(f.storage->save("stored", std::nullopt));
        // The failed first attempt leaves a retry waiting on the clock when the session ends. A
        // minute is longer than all the waits together, so the single call counted below shows
        // that the retry was dropped before it sent a request.
        f.api->profileFailuresLeft = 1;
        auto auth = f.make();
        test::runVoid(auth->logout());
        f.clock.advance(60'000);
        QVERIFY(!auth->state().user);
        QVERIFY(!f.storage->cachedUser());
        QCOMPARE(f.api->profileCalls, 1);
    }

    void copyWithKeepsFieldsButClearsTheError() {
        AuthState s{false, named("1", "A"), QString("x"), true};
        // One flag is set by the call, while the other flag and the user are kept without being
        // passed. The error is not passed either, yet it is dropped.
        const AuthState next = s.copyWith(std::nullopt, true);
        QVERIFY(next.loading);
        QVERIFY(next.loggedIn);
        QCOMPARE(next.user->id, QStringLiteral("1"));
        QVERIFY(!next.error);
    }
};

QTEST_GUILESS_MAIN(AuthControllerTest)
#include "auth_controller_test.moc"
#include "core/utils/log_categories.h"

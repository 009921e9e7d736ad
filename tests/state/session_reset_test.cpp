/*
 * Checks which state a sign-out clears and which it keeps, over the real providers with scripted
 * sign-in and settings calls. The fixture starts with a stored access token, so each test begins
 * signed in, fills some state, signs out and then signs in as "b". The open chat, the pending jump
 * and the privacy settings must not reach the second account, while the local settings must stay.
 * Watchers stand in for the chat pane and the settings dialog, so what the interface is told is
 * tested along with what the graph holds.
 */
#include <QtTest>

#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "features/auth/auth_controller.h"
#include "state/app_root_state.h"
#include "state/chat_providers.h"
#include "state/home_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "support/fake_auth_api.h"
#include "support/fake_settings_api.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// A signed-in session over the real providers, with the sign-in calls scripted.
struct Fixture {
    // Both the graph and the root are given this clock, so it is declared before them and outlives
    // them.
    ManualClock clock;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::inMemory();
    std::shared_ptr<test::FakeAuthApi> api = std::make_shared<test::FakeAuthApi>();
    std::shared_ptr<test::FakeSettingsApi> settingsApi = std::make_shared<test::FakeSettingsApi>();
    std::unique_ptr<Graph> graph;
    std::unique_ptr<AppRootState> root;

    Fixture() {
        // Stored before the graph and the root are built, since the session is taken up from the
        // store.
        store->setValue(TokenStorage::accessTokenKey, "a-token");
        // Accepts any password and derives the account from the name: "b" gives the token
        // "b-token" and the user id "b", which differ from the first session's.
        api->onLogin = [](QString name, QString) {
            AuthResult r;
            r.accessToken = name + "-token";
            r.user = User{};
            r.user->id = name;
            return r;
        };
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(&clock),
            authApiProvider.overrideWithValue(std::shared_ptr<AuthApi>(api)),
            settingsApiProvider.overrideWithValue(std::shared_ptr<SettingsApi>(settingsApi)),
        });
        root = std::make_unique<AppRootState>(*graph, nullptr, clock, AppRootState::Link{});
    }
    Fixture(const Fixture&) = delete;
    // The root goes before the graph it refers to. Settings calls still open are failed last, when
    // no notifier is left to receive them.
    ~Fixture() {
        root.reset();
        graph.reset();
        settingsApi->failAllPending();
    }
    bool signedIn() { return graph->read(authControllerProvider).loggedIn; }
};

// For "7" the key is "private_7" and the target the bare "7", the same target that the pending
// jump below is given.
Conversation chatWith(const QString& id) {
    Conversation c;
    c.id = "private_" + id;
    c.targetId = id;
    return c;
}

}  // namespace

class SessionResetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Nothing here may reach a real service: a closed port refuses at once.
        qputenv("TALVEK_SERVICE_URL", "http://127.0.0.1:9");
    }

    // Both ways out of a session must clear the same state: the user's own sign-out and a session
    // the service no longer accepts.
    void theNextAccountDoesNotFindThePreviousChatOpen_data() {
        QTest::addColumn<bool>("expired");
        QTest::newRow("signed out") << false;
        QTest::newRow("session expired") << true;
    }
    void theNextAccountDoesNotFindThePreviousChatOpen() {
        QFETCH(bool, expired);
        Fixture f;
        QVERIFY(f.signedIn());
        f.graph->notifier(selectedConversationProvider)->set(chatWith("7"));
        f.graph->notifier(pendingJumpProvider)->set(PendingJump{false, std::nullopt, "m1", "7"});
        // What the chat pane sees.
        QObject pane;
        // Starts out filled, so it can become empty only if the watcher is told of the cleared
        // selection. Clearing the state without telling the pane would fail the test.
        std::optional<Conversation> shown = chatWith("7");
        auto watch = f.graph->watch(&pane, selectedConversationProvider,
                                    [&] { shown = f.graph->read(selectedConversationProvider); });

        if (expired) {
            // The signal is a counter: raising it by one is the event, whatever the number. The
            // sign-out that follows is not awaited by this call, so the test polls for it.
            f.graph->notifier(unauthorizedSignalProvider)->update([](int v) { return v + 1; });
            QVERIFY(QTest::qWaitFor([&] { return !f.signedIn(); }, 10000));
        } else {
            // runVoid gives back the error, if there was one, so the negation means that the
            // sign-out succeeded.
            QVERIFY(!test::runVoid(f.graph->notifier(authControllerProvider)->logout()));
        }
        // Delivers the outstanding notifications, without which the pane's copy could still be the
        // old chat.
        f.graph->flush();
        QVERIFY(!shown);
        QVERIFY(!f.graph->read(selectedConversationProvider));
        QVERIFY(!f.graph->read(pendingJumpProvider));

        const auto ok =
            test::run(f.graph->notifier(authControllerProvider)->loginWithPassword("b", "pw"));
        QCOMPARE(ok.value, std::optional<bool>(true));
        f.graph->flush();
        // Checked again after the second sign-in, because signing in must not bring the old chat
        // or jump back either.
        QVERIFY(!shown);
        QVERIFY(!f.graph->read(selectedConversationProvider));
        QVERIFY(!f.graph->read(pendingJumpProvider));
    }

    // The privacy settings belong to the account and are asked for again;
    // the local settings belong to the instance slot and stay.
    void privacyIsLoadedAnewWhileTheLocalSettingsStay() {
        Fixture f;
        QObject dialog;
        auto watch = f.graph->watch(&dialog, privacyProvider, [] {});
        QCOMPARE(f.settingsApi->getCalls.size(), 1);
        // The first account answers false and the second true, so the value read later tells whose
        // settings they are.
        f.settingsApi->getCalls[0]->result.resolve({{"searchByPhone", false}});
        QCOMPARE(f.graph->read(privacyProvider).valueOr({}).value("searchByPhone"),
                 QJsonValue(false));
        // The pointer is kept to find out at the end whether the same notifier lived through the
        // sign-out.
        AppSettingsNotifier* local = f.graph->notifier(appSettingsProvider);
        local->setSendWithEnter(false);
        watch = {};  // the settings dialog closes before signing out

        QVERIFY(!test::runVoid(f.graph->notifier(authControllerProvider)->logout()));
        // Uses exists because reading the provider would make it again and ask the service.
        QVERIFY(!f.graph->exists(privacyProvider));
        QCOMPARE(f.settingsApi->getCalls.size(), 1);  // nothing asks while signed out
        const auto ok =
            test::run(f.graph->notifier(authControllerProvider)->loginWithPassword("b", "pw"));
        QCOMPARE(ok.value, std::optional<bool>(true));

        // Watching makes the provider anew, which raises the number of requests from one to two.
        watch = f.graph->watch(&dialog, privacyProvider, [] {});
        QCOMPARE(f.settingsApi->getCalls.size(), 2);
        // The first account's answer is not shown while the next one's loads.
        QVERIFY(!f.graph->read(privacyProvider).hasValue());
        f.settingsApi->getCalls[1]->result.resolve({{"searchByPhone", true}});
        QCOMPARE(f.graph->read(privacyProvider).valueOr({}).value("searchByPhone"),
                 QJsonValue(true));

        // The same object means that the local settings were never rebuilt; the two checks after
        // it confirm the changed value both in memory and in the store.
        QCOMPARE(f.graph->notifier(appSettingsProvider), local);
        QVERIFY(!f.graph->read(appSettingsProvider).sendWithEnter);
        QCOMPARE(f.store->value(QStringLiteral("set_send_with_enter")), QJsonValue(false));
    }
};

QTEST_GUILESS_MAIN(SessionResetTest)
#include "session_reset_test.moc"

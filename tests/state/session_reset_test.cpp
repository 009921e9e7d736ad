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
#include "support/fake_auth_api.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// A signed-in session over the real providers, with the sign-in calls scripted.
struct Fixture {
    ManualClock clock;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::inMemory();
    std::shared_ptr<test::FakeAuthApi> api = std::make_shared<test::FakeAuthApi>();
    std::unique_ptr<Graph> graph;
    std::unique_ptr<AppRootState> root;

    Fixture() {
        store->setValue(TokenStorage::accessTokenKey, "a-token");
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
        });
        root = std::make_unique<AppRootState>(*graph, nullptr, clock, AppRootState::Link{});
    }
    bool signedIn() { return graph->read(authControllerProvider).loggedIn; }
};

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
        std::optional<Conversation> shown = chatWith("7");
        auto watch = f.graph->watch(&pane, selectedConversationProvider,
                                    [&] { shown = f.graph->read(selectedConversationProvider); });

        if (expired) {
            f.graph->notifier(unauthorizedSignalProvider)->update([](int v) { return v + 1; });
            QVERIFY(test::waitUntil([&] { return !f.signedIn(); }));
        } else {
            QVERIFY(!test::runVoid(f.graph->notifier(authControllerProvider)->logout()));
        }
        f.graph->flush();
        QVERIFY(!shown);
        QVERIFY(!f.graph->read(selectedConversationProvider));
        QVERIFY(!f.graph->read(pendingJumpProvider));

        const auto ok =
            test::run(f.graph->notifier(authControllerProvider)->loginWithPassword("b", "pw"));
        QCOMPARE(ok.value, std::optional<bool>(true));
        f.graph->flush();
        QVERIFY(!shown);
        QVERIFY(!f.graph->read(selectedConversationProvider));
        QVERIFY(!f.graph->read(pendingJumpProvider));
    }
};

QTEST_GUILESS_MAIN(SessionResetTest)
#include "session_reset_test.moc"

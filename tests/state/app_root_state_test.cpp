/*
 * Drives the app's root state without a screen, a service or real waiting, and checks what it does
 * to the window, the link and the session. A fixture joins it to a clock moved by hand, a window
 * that records the calls made on it, a store in memory and counters in place of the link and the
 * update check. Tests send window signals or move the clock, then read the records. Those about
 * the launch sequence call start() first; the others rely on what is connected as soon as the
 * object is made. Signing out is the exception to the manual clock and is waited for in real time.
 */
#include <QtTest>

#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "features/auth/auth_controller.h"
#include "state/app_root_state.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/fake_window_host.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// The order of the members matters: they are destroyed from the last to the first, so the root
// goes before the graph, the window and the clock it was given.
struct Fixture {
    ManualClock clock;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::inMemory();
    test::FakeWindowHost window;
    // Down unless a test says otherwise, as a link that is up needs no revival.
    bool connected = false;
    int revivals = 0;
    int checks = 0;
    // False makes the checks fail, as they would with a service that can't be reached.
    bool checkSucceeds = false;
    std::unique_ptr<Graph> graph;
    std::unique_ptr<AppRootState> root;

    explicit Fixture(bool signedIn) {
        if (signedIn) {
            // A stored session: the session controller restores it at once.
            store->setValue(TokenStorage::accessTokenKey, "plain-token");
        }
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(&clock),
        });
        AppRootState::Link link;
        link.isConnected = [this] { return connected; };
        // Counts the call but leaves the link down, so a later trigger has a reason to revive it
        // again.
        link.ensureConnected = [this] { ++revivals; };
        root = std::make_unique<AppRootState>(*graph, &window, clock, link);
        // Has to be in place before start(), which begins the series of checks.
        root->runUpdateCheck = [this] { return check(); };
    }
    QCoro::Task<bool> check() {
        ++checks;
        co_return checkSucceeds;
    }
};

}  // namespace

class AppRootStateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Nothing here may reach a real service: a closed port refuses at once.
        qputenv("TALVEK_SERVICE_URL", "http://127.0.0.1:9");
    }

    void signedOutStartSwitchesToTheFixedLoginWindow() {
        Fixture f(false);
        f.root->start();
        // Just the first four calls, in order; others may follow. The minimum comes down before
        // the size, since a window still held to the large minimum couldn't shrink to 360x500.
        QCOMPARE(f.window.calls.mid(0, 4),
                 (QStringList{"min:360x500", "size:360x500", "resizable:0", "center"}));
        QCOMPARE(f.root->loginLayout(), std::optional<bool>(true));
    }

    void storedSessionKeepsTheLargeResizableWindow() {
        Fixture f(true);
        f.root->start();
        QCOMPARE(f.window.calls.mid(0, 4),
                 (QStringList{"resizable:1", "min:900x600", "size:1180x760", "center"}));
        f.window.calls.clear();
        f.root->applyWindowForAuth(true);  // unchanged: nothing applied again
        QVERIFY(f.window.calls.isEmpty());
    }

    void windowComesForwardOnceMoreAfterStart() {
        Fixture f(false);
        f.root->start();
        f.window.calls.clear();
        // One millisecond short of the 300 at which the window is brought forward.
        f.clock.advance(299);
        QVERIFY(!f.window.calls.contains("show"));
        f.clock.advance(1);
        QCOMPARE(f.window.calls, (QStringList{"show", "focus"}));
    }

    void revivalIsThrottledToOncePerThreeSeconds() {
        Fixture f(true);
        // Four different triggers at the same instant share one throttle, so the first uses it up.
        // At exactly 3000 ms it is open again.
        emit f.window.focused();
        emit f.window.restored();
        f.root->onPointerPress();
        emit f.window.resumed();
        QCOMPARE(f.revivals, 1);
        f.clock.advance(3000);
        f.root->onPointerPress();
        QCOMPARE(f.revivals, 2);
    }

    // The throttle test would pass even if just the first of its triggers were connected, because
    // the rest are held back anyway. Here each one starts with an open throttle.
    void eachTriggerRevivesTheLinkOnItsOwn_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("focus") << "focus";
        QTest::newRow("restore") << "restore";
        QTest::newRow("resume") << "resume";
        QTest::newRow("pointer press") << "press";
    }
    void eachTriggerRevivesTheLinkOnItsOwn() {
        QFETCH(QString, trigger);
        Fixture f(true);
        auto fire = [&] {
            if (trigger == "focus") emit f.window.focused();
            if (trigger == "restore") emit f.window.restored();
            if (trigger == "resume") emit f.window.resumed();
            if (trigger == "press") f.root->onPointerPress();
        };
        fire();
        QCOMPARE(f.revivals, 1);
        // Once the throttle has passed, the same trigger revives again.
        f.clock.advance(3000);
        fire();
        QCOMPARE(f.revivals, 2);
    }

    void pressesReviveOnlyAWindowWhoseLinkIsDown() {
        Fixture f(true);
        f.connected = true;
        f.root->onPointerPress();
        QCOMPARE(f.revivals, 0);
    }

    void nothingIsRevivedWhileSignedOut() {
        Fixture f(false);
        emit f.window.focused();
        // Longer than the throttle, so that the second signal can't be held back by it and the
        // zero is due to being signed out.
        f.clock.advance(5000);
        emit f.window.resumed();
        QCOMPARE(f.revivals, 0);
    }

    void focusTracking() {
        Fixture f(true);
        auto focused = [&] { return f.graph->read(windowFocusedProvider); };
        emit f.window.blurred();
        QVERIFY(!focused());
        emit f.window.focused();
        QVERIFY(focused());
        QCOMPARE(f.window.flashStops, 1);  // the taskbar stops flashing
        QCOMPARE(f.checks, 1);             // and an update check runs
        // A minimised window counts as unfocused and a restored one as focused, even when no blur
        // or focus signal comes with it.
        emit f.window.minimized();
        QVERIFY(!focused());
        emit f.window.restored();
        QVERIFY(focused());
    }

    void unreachableServiceChecksFourTimesThenAfter45sThenEvery30Minutes() {
        Fixture f(false);
        f.root->start();
        // In seconds from the start. The launch series waits 3, 8, 15 and 30 seconds; 101 is 45
        // after its last check. The half-hour rhythm also counts from that last check, at 56, and
        // not from the one at 101.
        const QList<int> at{3, 11, 26, 56, 101, 56 + 1800};
        for (int i = 0; i < at.size(); ++i) {
            // Stops 1 ms before the check is due, then takes the last step, so one that comes
            // early fails as well as one that comes late. For the second: 11000 - 3000 - 1 = 7999.
            f.clock.advance(at[i] * 1000 - f.clock.monotonicMs() - 1);
            QCOMPARE(f.checks, i);
            f.clock.advance(1);
            QCOMPARE(f.checks, i + 1);
        }
    }

    void aSuccessfulCheckEndsTheLaunchSeries() {
        Fixture f(false);
        f.checkSucceeds = true;
        f.root->start();
        f.clock.advance(3000);
        QCOMPARE(f.checks, 1);
        // The checks at 11 and 26 seconds fall away. The next one comes 45 seconds after the
        // success, at 48.
        f.clock.advance(44'999);
        QCOMPARE(f.checks, 1);
        f.clock.advance(1);
        QCOMPARE(f.checks, 2);
    }

    void unauthorisedSignalSignsTheUserOut() {
        Fixture f(true);
        QVERIFY(f.graph->read(authControllerProvider).loggedIn);
        // The signal is a counter: a changed value is what raises it, so it can be raised again
        // without being reset.
        f.graph->notifier(unauthorizedSignalProvider)->update([](int v) { return v + 1; });
        QVERIFY(QTest::qWaitFor([&] { return !f.graph->read(authControllerProvider).loggedIn; },
                                10000));
        QCOMPARE(f.root->loginLayout(), std::optional<bool>(true));
        // Raised again (a late refusal): the sign-out runs again, and what
        // was stored meanwhile goes with it.
        f.store->setValue(TokenStorage::accessTokenKey, "late-token");
        QVERIFY(f.graph->read(tokenStorageProvider)->accessToken());
        f.graph->notifier(unauthorizedSignalProvider)->update([](int v) { return v + 1; });
        // Waits for the token to go, because the user already counts as signed out and that
        // condition would be met at once.
        QVERIFY(QTest::qWaitFor([&] { return !f.graph->read(tokenStorageProvider)->accessToken(); },
                                10000));
        QVERIFY(!f.graph->read(authControllerProvider).loggedIn);
    }
};

QTEST_GUILESS_MAIN(AppRootStateTest)
#include "app_root_state_test.moc"

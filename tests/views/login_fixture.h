/*
 * Puts a login page on screen over a Graph whose preferences, clock, sign-in service and socket
 * are replaced for tests. The graph and the page's timers share one ManualClock, so their time
 * moves only when a test advances it. A test scripts the api member, acts on the page, then reads
 * the page, the graph or the window's recorded calls.
 */
#pragma once

#include <QtTest>

#include <QWidget>

#include <memory>

#include "core/async/manual_clock.h"
#include "core/graph/graph.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "features/auth/views/login_page.h"
#include "shared_ui/view_clock.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/fake_auth_api.h"
#include "support/fake_window_host.h"
#include "support/silent_socket.h"

namespace talvek::test {

// A shown login page over a scripted sign-in service, on virtual time.
struct LoginFixture {
    // Declared first and so destroyed last: the socket, the graph and the top widget are all set
    // up with it.
    ManualClock clock;
    std::shared_ptr<FakeAuthApi> api = std::make_shared<FakeAuthApi>();
    FakeWindowHost window;
    std::unique_ptr<Graph> graph;
    QWidget top;
    LoginPage* page;

    LoginFixture() {
        auto socket =
            std::make_shared<SocketService>(clock, QUrl("http://127.0.0.1:9"), silentConnections());
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory()),
            clockProvider.overrideWithValue(&clock),
            authApiProvider.overrideWithValue(api),
            socketServiceProvider.overrideWithValue(socket),
        });
        setViewClock(&top, &clock);
        top.resize(360, 500);
        page = new LoginPage(*graph, &window, &top);
        page->resize(360, 500);
        top.show();
        // On failure this leaves only the constructor; the test is marked failed but its body
        // still runs.
        QVERIFY(QTest::qWaitForWindowExposed(&top));
    }
    // Deletes the page while the graph and window it was given still exist; it also leaves its
    // parent, so top does not delete it twice.
    ~LoginFixture() { delete page; }
};

}  // namespace talvek::test

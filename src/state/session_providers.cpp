/*
 * Builds the session from the bottom up: preference store, token storage, HTTP client, then the
 * sign-in calls and the controller that uses them. The token refresher is the client's own, so the
 * controller and the client share one renewal. A session the client cannot renew is reported
 * through a counter, which spares the client from knowing the controller. Other code learns who is
 * signed in through currentUserIdProvider.
 */
#include "state/session_providers.h"

#include "core/network/api_client.h"
#include "core/network/token_refresher.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "state/account_reset.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"

namespace talvek {

// A counter and not a flag: a second failure moves it from 1 to 2 and is still a change, where a
// flag already true would stay as it was.
const SettableProvider<int> unauthorizedSignalProvider("unauthorizedSignalProvider", 0);

const ValueProvider<std::shared_ptr<TokenStorage>> tokenStorageProvider(
    "tokenStorageProvider",
    [](Ref& ref) { return std::make_shared<TokenStorage>(ref.watch(preferenceStoreProvider)); });

const ValueProvider<std::shared_ptr<ApiClient>> apiClientProvider(
    "apiClientProvider", [](Ref& ref) {
        Graph* graph = &ref.graph();
        // Looks the signal up when it is raised, so the client holds only a pointer to the graph.
        // That pointer is not guarded, so the callback must not run after the graph is gone.
        auto onUnauthorized = [graph] {
            auto* signal = graph->notifier(unauthorizedSignalProvider);
            signal->set(signal->state() + 1);
        };
        auto client = std::make_shared<ApiClient>(onUnauthorized, ref.watch(tokenStorageProvider),
                                                  *ref.read(clockProvider));
        // A request answered after the graph is gone would time itself by
        // the graph's clock: requests end with the graph.
        ref.onDispose([weak = std::weak_ptr<ApiClient>(client)] {
            // Held weakly, so this callback does not prolong the client's life; if the client is
            // already gone, there are no requests to abandon.
            if (auto c = weak.lock()) c->abandonRequests();
        });
        return client;
    });

const ValueProvider<std::shared_ptr<TokenRefresher>> tokenRefresherProvider(
    "tokenRefresherProvider",
    [](Ref& ref) { return ref.watch(apiClientProvider)->tokenRefresher(); });

const ValueProvider<std::shared_ptr<AuthApi>> authApiProvider("authApiProvider", [](Ref& ref) {
    return std::make_shared<AuthApi>(ref.watch(apiClientProvider));
});

const ControllerProvider<AuthController> authControllerProvider(
    "authControllerProvider", [](Ref& ref) {
        AuthController::Deps deps;
        deps.storage = ref.read(tokenStorageProvider);
        deps.api = ref.read(authApiProvider);
        deps.refresher = ref.read(tokenRefresherProvider);
        // The controller gets a bare pointer; the provider's shared pointer is what keeps the
        // service alive.
        deps.socket = ref.read(socketServiceProvider).get();
        deps.clock = ref.read(clockProvider);
        Graph* graph = &ref.graph();
        deps.resetAccountScopedState = [graph] { resetAccountScopedState(*graph); };
        return new AuthController(std::move(deps));
    });

// Gives out a function and not an id. The controller is looked up inside that function, so reading
// this provider does not by itself create the AuthController.
const ValueProvider<UserIdReader> currentUserIdProvider(
    "currentUserIdProvider", [](Ref& ref) -> UserIdReader {
        Graph* graph = &ref.graph();
        return [graph]() -> std::optional<QString> {
            const AuthState& session = graph->notifier(authControllerProvider)->state();
            // An id is given only when the session is logged in, has a user and that user's id is
            // not empty; callers therefore never get an empty id.
            if (!session.loggedIn || !session.user || session.user->id.isEmpty()) {
                return std::nullopt;
            }
            return session.user->id;
        };
    });

}  // namespace talvek

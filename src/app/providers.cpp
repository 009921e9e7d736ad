#include "app/providers.h"

#include "core/async/clock.h"
#include "core/config/app_config.h"
#include "core/network/api_client.h"
#include "core/network/token_refresher.h"
#include "core/socket/socket_io_connection.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "features/auth/auth_controller.h"
#include "platform/network_information_monitor.h"

namespace talvek {

const ValueProvider<Clock*> clockProvider("clockProvider", [](Ref&) { return &Clock::system(); });

const ValueProvider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider(
    "preferenceStoreProvider", [](Ref&) -> std::shared_ptr<PreferenceStore> {
        throw NotImplementedError(
            "preferenceStoreProvider 必须在 main() 中用已打开的实例覆盖 (override)");
    });

const SettableProvider<int> unauthorizedSignalProvider("unauthorizedSignalProvider", 0);

const ValueProvider<std::shared_ptr<TokenStorage>> tokenStorageProvider(
    "tokenStorageProvider",
    [](Ref& ref) { return std::make_shared<TokenStorage>(ref.watch(preferenceStoreProvider)); });

const ValueProvider<std::shared_ptr<ApiClient>> apiClientProvider(
    "apiClientProvider", [](Ref& ref) {
        Graph* graph = &ref.graph();
        auto onUnauthorized = [graph] {
            auto* signal = graph->notifier(unauthorizedSignalProvider);
            signal->set(signal->state() + 1);
        };
        return std::make_shared<ApiClient>(onUnauthorized, ref.watch(tokenStorageProvider),
                                           *ref.read(clockProvider));
    });

const ValueProvider<std::shared_ptr<TokenRefresher>> tokenRefresherProvider(
    "tokenRefresherProvider",
    [](Ref& ref) { return ref.watch(apiClientProvider)->tokenRefresher(); });

const ValueProvider<std::shared_ptr<SocketService>> socketServiceProvider(
    "socketServiceProvider", [](Ref& ref) {
        Clock& clock = *ref.read(clockProvider);
        auto service = std::make_shared<SocketService>(
            clock, QUrl(AppConfig::baseUrl()), SocketIoConnection::factory(clock),
            std::make_shared<NetworkInformationMonitor>());
        std::weak_ptr<SocketService> weak = service;
        ref.onDispose([weak] {
            if (auto s = weak.lock()) s->dispose();
        });
        return service;
    });

const SettableProvider<int> railTabProvider("railTabProvider", 0);
const SettableProvider<std::optional<Conversation>> selectedConversationProvider(
    "selectedConversationProvider", std::nullopt);
const SettableProvider<std::optional<PendingJump>> pendingJumpProvider("pendingJumpProvider",
                                                                       std::nullopt);

// The friend list does not exist yet; once it does, this watches
// friendsProvider and keeps the ids of friends whose talvekId passes
// isOfficialTalvekId (empty while the list has no value).
const ValueProvider<QSet<QString>> officialUserIdsProvider("officialUserIdsProvider",
                                                           [](Ref&) { return QSet<QString>(); });

const ValueProvider<std::shared_ptr<Taskbar>> taskbarProvider(
    "taskbarProvider",
    [](Ref&) -> std::shared_ptr<Taskbar> { return std::make_shared<NullTaskbar>(); });

const ValueProvider<std::shared_ptr<FilePicker>> filePickerProvider(
    "filePickerProvider",
    [](Ref&) -> std::shared_ptr<FilePicker> { return std::make_shared<NullFilePicker>(); });

const ValueProvider<std::shared_ptr<AuthApi>> authApiProvider("authApiProvider", [](Ref& ref) {
    return std::make_shared<AuthApi>(ref.watch(apiClientProvider));
});

const ControllerProvider<AuthController> authControllerProvider(
    "authControllerProvider", [](Ref& ref) {
        AuthController::Deps deps;
        deps.storage = ref.read(tokenStorageProvider);
        deps.api = ref.read(authApiProvider);
        deps.refresher = ref.read(tokenRefresherProvider);
        deps.socket = ref.read(socketServiceProvider).get();
        deps.clock = ref.read(clockProvider);
        Graph* graph = &ref.graph();
        deps.resetAccountScopedState = [graph] { resetAccountScopedState(*graph); };
        return new AuthController(std::move(deps));
    });

const SettableProvider<bool> windowFocusedProvider("windowFocusedProvider", true);

void resetAccountScopedState(Graph& graph) {
    // The order matters to nobody's correctness today, but it is fixed so
    // that what is dropped first never sees what is dropped later half-gone.
    // In order: friendsProvider, friendRequestsProvider, conversationsProvider,
    // groupsProvider, chatControllerProvider, privacyProvider,
    // selectedFriendProvider, contactsViewProvider, contactSearchProvider,
    // groupsTabProvider, groupSearchProvider — each joins as it is declared.
    (void)graph;
}

}  // namespace talvek

#include "app/providers.h"

#include "core/async/async_semaphore.h"
#include "core/async/clock.h"
#include "core/config/api_endpoints.h"
#include "core/config/app_config.h"
#include "core/network/api_client.h"
#include "core/network/token_refresher.h"
#include "core/socket/socket_io_connection.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "data/api/message_api.h"
#include "features/auth/auth_controller.h"
#include "features/chat/chat_event_router.h"
#include "features/chat/socket_message_link.h"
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

const ValueProvider<UserIdReader> currentUserIdProvider(
    "currentUserIdProvider", [](Ref& ref) -> UserIdReader {
        Graph* graph = &ref.graph();
        return [graph]() -> std::optional<QString> {
            const AuthState& session = graph->notifier(authControllerProvider)->state();
            if (!session.loggedIn || !session.user || session.user->id.isEmpty()) {
                return std::nullopt;
            }
            return session.user->id;
        };
    });

namespace {

// MessageApi keeps a plain pointer to its client; the pair lives together.
struct MessageApiHolder {
    explicit MessageApiHolder(std::shared_ptr<ApiClient> c, Clock* clock)
        : client(std::move(c)), api(client.get(), clock) {}
    std::shared_ptr<ApiClient> client;
    MessageApi api;
};

QCoro::Task<> putFriendRemark(std::shared_ptr<ApiClient> client, QString friendId, QString remark) {
    const QString path = ApiEndpoints::friendRemark(friendId);
    const QJsonValue body(QJsonObject{{QStringLiteral("remark"), remark}});
    co_await client->put(path, body);
}

}  // namespace

const ValueProvider<std::shared_ptr<MessageApi>> messageApiProvider(
    "messageApiProvider", [](Ref& ref) {
        auto holder = std::make_shared<MessageApiHolder>(ref.watch(apiClientProvider),
                                                         ref.read(clockProvider));
        return std::shared_ptr<MessageApi>(holder, &holder->api);
    });

const ValueProvider<std::shared_ptr<MessageLink>> messageLinkProvider(
    "messageLinkProvider", [](Ref& ref) -> std::shared_ptr<MessageLink> {
        return std::make_shared<SocketMessageLink>(ref.read(socketServiceProvider).get());
    });

const ValueProvider<std::shared_ptr<ChatEventRouter>> chatEventRouterProvider(
    "chatEventRouterProvider", [](Ref& ref) {
        return std::make_shared<ChatEventRouter>(ref.read(messageLinkProvider),
                                                 ref.read(currentUserIdProvider));
    });

const ControllerProvider<ConversationsController> conversationsProvider(
    "conversationsProvider", [](Ref& ref) {
        ConversationsController::Deps deps;
        deps.api = ref.read(messageApiProvider);
        deps.link = ref.read(messageLinkProvider);
        deps.clock = ref.read(clockProvider);
        deps.currentUserId = ref.read(currentUserIdProvider);
        Graph* graph = &ref.graph();
        deps.selectedConversation = [graph] { return graph->read(selectedConversationProvider); };
        // The friend calls have no API object of their own yet.
        std::shared_ptr<ApiClient> client = ref.read(apiClientProvider);
        deps.setRemark = [client](QString friendId, QString remark) {
            return putFriendRemark(client, std::move(friendId), std::move(remark));
        };
        return new ConversationsController(std::move(deps));
    });

const ValueProvider<std::shared_ptr<AsyncSemaphore>> backgroundHistoryLoadsProvider(
    "backgroundHistoryLoadsProvider", [](Ref&) { return std::make_shared<AsyncSemaphore>(3); });

const Family<ChatKey, ControllerProvider<ChatController>> chatControllerProvider(
    [](const ChatKey& key) {
        return std::make_unique<ControllerProvider<ChatController>>(
            "chatControllerProvider",
            [key](Ref& ref) {
                ref.keepAlive();
                ChatController::Deps deps;
                deps.api = ref.read(messageApiProvider);
                deps.link = ref.read(messageLinkProvider);
                deps.router = ref.read(chatEventRouterProvider).get();
                deps.clock = ref.read(clockProvider);
                deps.currentUserId = ref.read(currentUserIdProvider);
                deps.backgroundLoads = ref.read(backgroundHistoryLoadsProvider);
                Graph* graph = &ref.graph();
                deps.bumpOnSend = [graph](const QString& preview, bool isGroup,
                                          const QString& targetId, const QDateTime& time) {
                    if (!graph->exists(conversationsProvider)) return;
                    graph->notifier(conversationsProvider)
                        ->bumpOnSend(preview, isGroup, targetId, time);
                };
                return new ChatController(key, std::move(deps));
            },
            true);
    },
    [](const ChatKey& key) {
        return (key.isGroup ? QStringLiteral("group:") : QStringLiteral("private:")) + key.targetId;
    });

void resetAccountScopedState(Graph& graph) {
    // The order matters to nobody's correctness today, but it is fixed so
    // that what is dropped first never sees what is dropped later half-gone.
    // In order: friendsProvider, friendRequestsProvider, conversationsProvider,
    // groupsProvider, chatControllerProvider, privacyProvider,
    // selectedFriendProvider, contactsViewProvider, contactSearchProvider,
    // groupsTabProvider, groupSearchProvider — each joins as it is declared.
    graph.invalidate(conversationsProvider);
    graph.invalidate(chatControllerProvider);
}

}  // namespace talvek

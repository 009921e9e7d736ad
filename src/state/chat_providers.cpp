/*
 * Builds the chat controllers and the objects they share: one event router and one semaphore for
 * background history loads. Each controller gets its services from the graph when it is created,
 * and reports sends, revocations and deletions back to the conversation list through callbacks.
 * Those callbacks look the list up at call time, so a chat works whether or not the list exists.
 */
#include "state/chat_providers.h"

#include "core/async/async_semaphore.h"
#include "features/chat/chat_event_router.h"
#include "state/conversations_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

const ValueProvider<std::shared_ptr<ChatEventRouter>> chatEventRouterProvider(
    "chatEventRouterProvider", [](Ref& ref) {
        return std::make_shared<ChatEventRouter>(ref.read(messageLinkProvider),
                                                 ref.read(currentUserIdProvider));
    });

// All chats draw on the same three permits, so a fourth automatic load has to wait until one is
// released.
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
                // Only a raw pointer is handed over, so the controller does not keep the router
                // alive; the router has to outlive it.
                deps.router = ref.read(chatEventRouterProvider).get();
                deps.clock = ref.read(clockProvider);
                deps.currentUserId = ref.read(currentUserIdProvider);
                deps.backgroundLoads = ref.read(backgroundHistoryLoadsProvider);
                // Needs currentUserId, set above: the deletions are looked up per account and per
                // chat.
                deps.deleted =
                    DeletedMessages(ref.read(preferenceStoreProvider), deps.currentUserId, key);
                // The callbacks run long after this factory returns, so they capture the graph and
                // not ref.
                Graph* graph = &ref.graph();
                deps.bumpOnSend = [graph](const QString& preview, bool isGroup,
                                          const QString& targetId, const QDateTime& time) {
                    // Sending must not create the conversation list just to move a row in it; the
                    // same check guards the two callbacks below.
                    if (!graph->exists(conversationsProvider)) return;
                    graph->notifier(conversationsProvider)
                        ->bumpOnSend(preview, isGroup, targetId, time);
                };
                deps.showRevoked = [graph](const Message& revoked, bool isGroup,
                                           const QString& targetId) {
                    if (!graph->exists(conversationsProvider)) return;
                    graph->notifier(conversationsProvider)->showRevoked(revoked, isGroup, targetId);
                };
                deps.showAfterDeletion = [graph](const QString& deletedId,
                                                 const std::optional<Message>& newest, bool isGroup,
                                                 const QString& targetId) {
                    if (!graph->exists(conversationsProvider)) return;
                    graph->notifier(conversationsProvider)
                        ->showAfterDeletion(deletedId, newest, isGroup, targetId);
                };
                return new ChatController(key, std::move(deps));
            },
            true);
    },
    [](const ChatKey& key) {
        // The prefix keeps a group and a person with the same id apart: id 42 gives "group:42" or
        // "private:42".
        return (key.isGroup ? QStringLiteral("group:") : QStringLiteral("private:")) + key.targetId;
    });

const SettableProvider<std::optional<PendingJump>> pendingJumpProvider("pendingJumpProvider",
                                                                       std::nullopt);

}  // namespace talvek

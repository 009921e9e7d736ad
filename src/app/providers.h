#pragma once

// The one table of every provider of the program. Views and controllers
// reach shared objects only through these declarations.

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "core/graph/graph.h"
#include "data/models/conversation.h"
#include "features/chat/chat_controller.h"
#include "features/chat/message_link.h"
#include "features/conversations/conversations_controller.h"
#include "features/home/pending_jump.h"
#include "platform/file_picker.h"
#include "platform/taskbar.h"

namespace talvek {

class ApiClient;
class AsyncSemaphore;
class AuthApi;
class AuthController;
class ChatEventRouter;
class Clock;
class MessageApi;
class PreferenceStore;
class SocketService;
class TokenRefresher;
class TokenStorage;

// The clock of every timer and "now"; tests override it with a ManualClock.
extern const ValueProvider<Clock*> clockProvider;
// Always overridden at the root with the store opened by main().
extern const ValueProvider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;
// Rises by one each time the session is found unauthorised.
extern const SettableProvider<int> unauthorizedSignalProvider;
// Tokens, cached user and device identifier over the preference store
// (protected by the store's secret protector).
extern const ValueProvider<std::shared_ptr<TokenStorage>> tokenStorageProvider;
// The HTTP client of every service API; raises the unauthorised signal when
// the session cannot be renewed.
extern const ValueProvider<std::shared_ptr<ApiClient>> apiClientProvider;
// The single-flight token renewal owned by the ApiClient.
extern const ValueProvider<std::shared_ptr<TokenRefresher>> tokenRefresherProvider;
// The real-time link to the service; disposed (streams closed) when dropped.
extern const ValueProvider<std::shared_ptr<SocketService>> socketServiceProvider;
// The sign-in calls.
extern const ValueProvider<std::shared_ptr<AuthApi>> authApiProvider;
// The session: who is signed in. Created when the root first watches it.
extern const ControllerProvider<AuthController> authControllerProvider;
// Whether the window has the focus, as the root sees it.
extern const SettableProvider<bool> windowFocusedProvider;

// The signed-in user's id, read at the moment it is needed (none while
// nobody is signed in).
extern const ValueProvider<UserIdReader> currentUserIdProvider;
// The message and conversation calls.
extern const ValueProvider<std::shared_ptr<MessageApi>> messageApiProvider;
// The real-time link's streams as the conversation list and the chats take
// them.
extern const ValueProvider<std::shared_ptr<MessageLink>> messageLinkProvider;
// Hands each incoming message, receipt and revocation only to the chats it
// concerns, decoding a message once for all of them.
extern const ValueProvider<std::shared_ptr<ChatEventRouter>> chatEventRouterProvider;
// The conversation list of the signed-in account.
extern const ControllerProvider<ConversationsController> conversationsProvider;
// How many automatic history loads of all chats may run at once.
extern const ValueProvider<std::shared_ptr<AsyncSemaphore>> backgroundHistoryLoadsProvider;
// One chat per (isGroup, targetId); kept alive from first use until sign-out.
extern const Family<ChatKey, ControllerProvider<ChatController>> chatControllerProvider;

// Drops everything that belongs to the signed-in account, in a fixed order,
// so that the next sign-in starts from empty state.
void resetAccountScopedState(Graph& graph);

// The home shell's rail tab: 0 chats, 1 contacts, 2 groups.
extern const SettableProvider<int> railTabProvider;
// The conversation whose chat the chats tab shows (also one opened from
// outside the list, under its conversation key).
extern const SettableProvider<std::optional<Conversation>> selectedConversationProvider;
// A jump to a message that the chat view of that chat performs once loaded.
extern const SettableProvider<std::optional<PendingJump>> pendingJumpProvider;
// The ids of friends whose account number is the official one. Empty until
// the friend list exists: it is to watch friendsProvider and recompute.
extern const ValueProvider<QSet<QString>> officialUserIdsProvider;
// The window's taskbar entry (unread badge). Overridden by main with the
// platform's own; nothing is shown without an override.
extern const ValueProvider<std::shared_ptr<Taskbar>> taskbarProvider;
// The open dialog for pictures and videos to send. Overridden by main with
// the platform's own; nothing is picked without an override.
extern const ValueProvider<std::shared_ptr<FilePicker>> filePickerProvider;

}  // namespace talvek

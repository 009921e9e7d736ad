#pragma once

// Providers of the chats: one controller per chat, the router that feeds
// them, and the jump an opening chat performs.

#include <memory>
#include <optional>

#include "core/graph/graph.h"
#include "features/chat/chat_controller.h"
#include "features/chat/pending_jump.h"

namespace talvek {

class AsyncSemaphore;
class ChatEventRouter;

// Hands each incoming message, receipt and revocation only to the chats it
// concerns, decoding a message once for all of them.
extern const ValueProvider<std::shared_ptr<ChatEventRouter>> chatEventRouterProvider;
// How many automatic history loads of all chats may run at once.
extern const ValueProvider<std::shared_ptr<AsyncSemaphore>> backgroundHistoryLoadsProvider;
// One chat per (isGroup, targetId); kept alive from first use until sign-out.
extern const Family<ChatKey, ControllerProvider<ChatController>> chatControllerProvider;
// A jump to a message that the chat view of that chat performs once loaded.
extern const SettableProvider<std::optional<PendingJump>> pendingJumpProvider;

}  // namespace talvek

#pragma once

// Providers of the message calls and of the signed-in account's conversation
// list.

#include <memory>

#include "core/graph/graph.h"
#include "features/conversations/conversations_controller.h"

namespace talvek {

class MessageApi;

// The message and conversation calls.
extern const ValueProvider<std::shared_ptr<MessageApi>> messageApiProvider;
// The conversation list of the signed-in account.
extern const ControllerProvider<ConversationsController> conversationsProvider;

}  // namespace talvek

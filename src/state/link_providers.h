#pragma once

// Providers of the real-time link and of its streams as the messaging
// controllers take them.

#include <memory>

#include "core/graph/graph.h"
#include "features/chat/message_link.h"

namespace talvek {

class SocketService;

// The real-time link to the service; disposed (streams closed) when dropped.
extern const ValueProvider<std::shared_ptr<SocketService>> socketServiceProvider;
// The real-time link's streams as the conversation list and the chats take
// them.
extern const ValueProvider<std::shared_ptr<MessageLink>> messageLinkProvider;

}  // namespace talvek

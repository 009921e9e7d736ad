#pragma once

// Providers of what the signed-in window shows: the rail tab and the
// conversation open on the chats tab.

#include <optional>

#include "core/graph/graph.h"
#include "data/models/conversation.h"

namespace talvek {

// The home shell's rail tab: 0 chats, 1 contacts, 2 groups.
extern const SettableProvider<int> railTabProvider;
// The conversation whose chat the chats tab shows (also one opened from
// outside the list, under its conversation key).
extern const SettableProvider<std::optional<Conversation>> selectedConversationProvider;

}  // namespace talvek

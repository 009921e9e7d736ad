#pragma once

// Providers of the global search: the text of the conversation list's search
// field and the message search that follows it.

#include <QString>

#include "core/graph/graph.h"
#include "features/search/message_search_controller.h"

namespace talvek {

// The search field's text, trimmed; "" shows the conversation list.
extern const SettableProvider<QString> conversationSearchProvider;
// The messages that match the search text, in every conversation.
extern const ControllerProvider<MessageSearchController> messageSearchProvider;

}  // namespace talvek

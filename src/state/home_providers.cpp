#include "state/home_providers.h"

namespace talvek {

const SettableProvider<int> railTabProvider("railTabProvider", 0);
const SettableProvider<std::optional<Conversation>> selectedConversationProvider(
    "selectedConversationProvider", std::nullopt);

}  // namespace talvek

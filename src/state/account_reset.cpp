#include "state/account_reset.h"

#include "state/chat_providers.h"
#include "state/conversations_providers.h"

namespace talvek {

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

#include "state/account_reset.h"

#include "state/chat_providers.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "state/notifications_providers.h"
#include "state/search_providers.h"
#include "state/settings_providers.h"

namespace talvek {

void resetAccountScopedState(Graph& graph) {
    // The order matters to nobody's correctness today, but it is fixed so
    // that what is dropped first never sees what is dropped later half-gone.
    // In order: friendsProvider, friendRequestsProvider, conversationsProvider,
    // groupsProvider, chatControllerProvider, selectedConversationProvider,
    // pendingJumpProvider, privacyProvider, selectedFriendProvider,
    // contactsViewProvider, contactSearchProvider, groupsTabProvider,
    // groupSearchProvider, conversationSearchProvider, messageSearchProvider,
    // notificationCenterProvider — each joins as it is declared.
    graph.invalidate(friendsProvider);
    graph.invalidate(friendRequestsProvider);
    graph.invalidate(conversationsProvider);
    graph.invalidate(groupsProvider);
    graph.invalidate(chatControllerProvider);
    // The open chat and a jump into it belong to the account too: the next
    // one must not find the previous account's chat open.
    graph.invalidate(selectedConversationProvider);
    graph.invalidate(pendingJumpProvider);
    graph.invalidate(privacyProvider);
    graph.invalidate(selectedFriendProvider);
    graph.invalidate(contactsViewProvider);
    graph.invalidate(contactSearchProvider);
    graph.invalidate(groupsTabProvider);
    graph.invalidate(groupSearchProvider);
    // A search and its hits belong to the account whose lists they searched.
    graph.invalidate(conversationSearchProvider);
    graph.invalidate(messageSearchProvider);
    // The notification centre follows one account's conversation list and
    // remembers what it told of them: the next account gets a fresh one, and
    // the notifications still on the desktop leave with this one.
    graph.invalidate(notificationCenterProvider);
}

}  // namespace talvek

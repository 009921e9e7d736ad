#pragma once

// Providers of the contacts: the friend list, the received requests, the
// group and report calls, and what the contacts screens share.

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "core/graph/graph.h"
#include "data/models/friend.h"
#include "features/contacts/contacts_view.h"
#include "features/contacts/friend_requests_controller.h"
#include "features/contacts/friends_controller.h"
#include "features/contacts/pending_remark_store.h"

namespace talvek {

class FriendApi;
class GroupApi;
class ReportApi;

// The friend calls.
extern const ValueProvider<std::shared_ptr<FriendApi>> friendApiProvider;
// The group calls.
extern const ValueProvider<std::shared_ptr<GroupApi>> groupApiProvider;
// The report call.
extern const ValueProvider<std::shared_ptr<ReportApi>> reportApiProvider;
// Remarks waiting for a friend request to be accepted.
extern const ValueProvider<std::shared_ptr<PendingRemarkStore>> pendingRemarkStoreProvider;

// The signed-in account's friend list.
extern const ControllerProvider<FriendsController> friendsProvider;
// The friend requests the signed-in account received.
extern const ControllerProvider<FriendRequestsController> friendRequestsProvider;
// How many received requests are pending; 0 while the list has never loaded.
extern const ValueProvider<int> friendPendingCountProvider;

// The friend whose card the contacts tab shows.
extern const SettableProvider<std::optional<Friend>> selectedFriendProvider;
// What the contacts tab's right pane shows.
extern const SettableProvider<ContactsView> contactsViewProvider;
// The contacts tab's search text, trimmed.
extern const SettableProvider<QString> contactSearchProvider;

// The ids of friends whose account number is the official one; empty until
// the friend list has loaded.
extern const ValueProvider<QSet<QString>> officialUserIdsProvider;

}  // namespace talvek

/*
 * Wires the contacts controllers to their services and to the other lists that a contact change
 * affects. Accepting a request, adding or removing a friend and editing a remark reach the friend
 * list, the conversation list and the open chat through callbacks set here. Those follow-ups act
 * on lists that already exist and do not create them. The pending count and the set of official
 * ids are derived from the loaded lists, so they hold no state of their own to keep in step.
 */
#include "state/contacts_providers.h"

#include <QPointer>

#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "core/utils/official_ids.h"
#include "data/api/friend_api.h"
#include "data/api/group_api.h"
#include "data/api/report_api.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

const ValueProvider<std::shared_ptr<FriendApi>> friendApiProvider(
    "friendApiProvider",
    [](Ref& ref) { return std::make_shared<FriendApi>(ref.watch(apiClientProvider)); });

const ValueProvider<std::shared_ptr<GroupApi>> groupApiProvider("groupApiProvider", [](Ref& ref) {
    return std::make_shared<GroupApi>(ref.watch(apiClientProvider));
});

const ValueProvider<std::shared_ptr<ReportApi>> reportApiProvider(
    "reportApiProvider",
    [](Ref& ref) { return std::make_shared<ReportApi>(ref.watch(apiClientProvider)); });

const ValueProvider<std::shared_ptr<PendingRemarkStore>> pendingRemarkStoreProvider(
    "pendingRemarkStoreProvider", [](Ref& ref) {
        return std::make_shared<PendingRemarkStore>(ref.read(preferenceStoreProvider));
    });

namespace {

// The friend list as it stands, reloaded visibly; none is made here.
QCoro::Task<> reloadFriends(QPointer<Graph> graph) {
    // The graph is held through a QPointer, which turns null when the graph is destroyed, so a
    // task started late ends here.
    if (!graph) co_return;
    // Without an existing friend list there is nothing to reload, and the task completes at once.
    if (auto* friends = graph->existingNotifier(friendsProvider)) co_await friends->refresh();
}

}  // namespace

const ControllerProvider<FriendsController> friendsProvider("friendsProvider", [](Ref& ref) {
    FriendsController::Deps deps;
    deps.api = ref.read(friendApiProvider);
    deps.link = ref.read(messageLinkProvider);
    deps.remarks = ref.read(pendingRemarkStoreProvider);
    deps.currentUserId = ref.read(currentUserIdProvider);
    deps.reports = ref.read(reportApiProvider);
    deps.clock = ref.read(clockProvider);
    // The conversation list hears of no friend events; a new friend comes
    // with a conversation that it would otherwise show only at its next
    // reload.
    Graph* graph = &ref.graph();
    // The reload tasks take this guarded pointer; the synchronous callbacks below use the raw one
    // and need the graph to be alive when called.
    QPointer<Graph> guarded = graph;
    // Nobody waits for this reload, so it is detached; deps.reloadConversations below returns the
    // same quiet reload as a task that its caller can await.
    deps.onFriendAdded = [guarded] { detach(reloadConversations(guarded, true), lcContacts); };
    deps.remarkChanged = [graph](const QString& userId, const QString& remark) {
        // The remark is patched into the existing rows directly, without a reload.
        if (auto* conversations = graph->existingNotifier(conversationsProvider))
            conversations->applyRemarkByTarget(userId, remark);
    };
    deps.reloadConversations = [guarded] { return reloadConversations(guarded, true); };
    // The false marks a private chat: removing friend 7 closes the open chat with person 7, but
    // not one with a group whose id is 7.
    deps.friendRemoved = [graph](const QString& userId) { closeChatWith(*graph, false, userId); };
    return new FriendsController(std::move(deps));
});

const ControllerProvider<FriendRequestsController> friendRequestsProvider(
    "friendRequestsProvider", [](Ref& ref) {
        FriendRequestsController::Deps deps;
        deps.api = ref.read(friendApiProvider);
        deps.link = ref.read(messageLinkProvider);
        deps.clock = ref.read(clockProvider);
        // The new friend and the conversation the service opened for the
        // pair, in the lists as they stand.
        QPointer<Graph> graph = &ref.graph();
        deps.reloadFriends = [graph] { return reloadFriends(graph); };
        // Not quiet, unlike the reloads of friendsProvider: this goes through refresh() and not
        // silentRefresh().
        deps.reloadConversations = [graph] { return reloadConversations(graph, false); };
        return new FriendRequestsController(std::move(deps));
    });

const ValueProvider<int> friendPendingCountProvider("friendPendingCountProvider", [](Ref& ref) {
    // Kept in a local because the list pointer below points into it.
    const AsyncValue<QList<FriendRequest>> requests = ref.watch(friendRequestsProvider);
    const QList<FriendRequest>* list = requests.valueOrNull();
    // A null list means no value yet and counts as 0, so a reader needs no separate loading case.
    return list ? FriendRequestsController::pendingCount(*list) : 0;
});

const SettableProvider<std::optional<Friend>> selectedFriendProvider("selectedFriendProvider",
                                                                     std::nullopt);
const SettableProvider<ContactsView> contactsViewProvider("contactsViewProvider",
                                                          ContactsView::profile);
const SettableProvider<QString> contactSearchProvider("contactSearchProvider", QString());

const ValueProvider<QSet<QString>> officialUserIdsProvider("officialUserIdsProvider", [](Ref& ref) {
    QSet<QString> ids;
    const AsyncValue<QList<Friend>> friends = ref.watch(friendsProvider);
    if (const QList<Friend>* list = friends.valueOrNull()) {
        for (const Friend& f : *list) {
            // The test is on talvekId but the set collects id: a friend with id 17 and an official
            // talvekId adds 17, so lookups must use id.
            if (isOfficialTalvekId(f.talvekId)) ids.insert(f.id);
        }
    }
    return ids;
});

}  // namespace talvek

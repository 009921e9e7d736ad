#include "state/groups_providers.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>

#include "core/utils/log_categories.h"
#include "data/api/group_api.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"

namespace talvek {

namespace {

bool isBlank(const QString& id) {
    return id.trimmed().isEmpty();
}

constexpr qsizetype kCollageSize = 9;

// A group's collage is loaded once and kept. Members who join or leave
// through another client send this one no event, so whenever this client
// learns the group's members afresh (its member list, the count in the
// groups list) and they no longer fit what the collage draws, the collage
// is dropped and loads again.
void dropCollageIf(Graph& graph, const QString& groupId,
                   const std::function<bool(const QList<GroupMemberBrief>&)>& stale) {
    const auto& collage = groupMemberAvatarsProvider(groupId);
    if (!graph.exists(collage)) return;
    const AsyncValue<QList<GroupMemberBrief>> drawn = graph.read(collage);
    if (!drawn.isData() || !stale(*drawn.valueOrNull())) return;
    qCDebug(lcContacts) << "group" << groupId << "has other members than its collage draws";
    graph.invalidate(collage);
}

// The collage draws the first nine members: it is stale when one of them
// has gone or when it has fewer than nine and the group has another number.
// An empty list says nothing (a group the user sees has the user in it).
bool collageDisagrees(const QList<GroupMemberBrief>& drawn, const QList<GroupMember>& members) {
    if (members.isEmpty()) return false;
    if (drawn.size() != std::min(members.size(), kCollageSize)) return true;
    QSet<QString> ids;
    for (const GroupMember& m : members) ids.insert(m.id);
    return std::any_of(drawn.begin(), drawn.end(),
                       [&ids](const GroupMemberBrief& b) { return !ids.contains(b.id); });
}

// By the count alone; a missing count (0) says nothing.
bool collageDisagrees(const QList<GroupMemberBrief>& drawn, qint64 memberCount) {
    return memberCount > 0 && drawn.size() != std::min<qint64>(memberCount, kCollageSize);
}

// The calls hold the api themselves: a reply may arrive after the graph
// dropped the provider that asked.
QCoro::Task<std::optional<Group>> fetchDetail(std::shared_ptr<GroupApi> api, QString id) {
    co_return co_await api->detail(std::move(id));
}
QCoro::Task<QList<GroupMember>> fetchMembers(std::shared_ptr<GroupApi> api, QString id,
                                             QPointer<Graph> graph) {
    QList<GroupMember> members = co_await api->members(id);
    if (graph) {
        dropCollageIf(*graph, id, [&members](const QList<GroupMemberBrief>& drawn) {
            return collageDisagrees(drawn, members);
        });
    }
    co_return members;
}
QCoro::Task<QList<GroupMemberBrief>> fetchBriefs(std::shared_ptr<GroupApi> api, QString id) {
    co_return co_await api->memberBriefs(std::move(id));
}

QSet<QString> idsOf(const QList<Group>& groups) {
    QSet<QString> ids;
    for (const Group& g : groups) ids.insert(g.id);
    return ids;
}

template <typename T>
QCoro::Task<T> nothing() {
    co_return T{};
}

QString keyOf(const QString& id) {
    return id;
}

}  // namespace

const ControllerProvider<GroupsController> groupsProvider("groupsProvider", [](Ref& ref) {
    Graph* graph = &ref.graph();
    GroupsController::Deps deps;
    deps.api = ref.read(groupApiProvider);
    deps.membersChanged = [graph](const QString& groupId) { invalidateGroupData(*graph, groupId); };
    deps.reloadConversations = [guarded = QPointer<Graph>(graph)](bool quiet) {
        return reloadConversations(guarded, quiet);
    };
    deps.leftGroup = [graph](const QString& groupId) { closeChatWith(*graph, true, groupId); };
    auto* controller = new GroupsController(std::move(deps));
    auto listed = std::make_shared<std::optional<QSet<QString>>>();
    QObject::connect(controller, &ControllerBase::changed, controller, [graph, controller, listed] {
        const auto& state = controller->state();
        if (!state.isData()) return;
        const QList<Group>& groups = *state.valueOrNull();
        for (const Group& g : groups) {
            dropCollageIf(*graph, g.id,
                          [count = g.memberCount](const QList<GroupMemberBrief>& drawn) {
                              return collageDisagrees(drawn, count);
                          });
        }
        // A group that a fresh list no longer holds has been left.
        QSet<QString> ids = idsOf(groups);
        if (*listed) closeChatOfGoneGroup(*graph, **listed, ids);
        *listed = std::move(ids);
    });
    return controller;
});

const SettableProvider<int> groupsTabProvider("groupsTabProvider", 0);
const SettableProvider<QString> groupSearchProvider("groupSearchProvider", QString());

const Family<QString, FutureProvider<std::optional<Group>>> groupDetailProvider(
    [](const QString& id) {
        return std::make_unique<FutureProvider<std::optional<Group>>>(
            "groupDetailProvider",
            [id](Ref& ref) -> QCoro::Task<std::optional<Group>> {
                if (isBlank(id)) return nothing<std::optional<Group>>();
                return fetchDetail(ref.read(groupApiProvider), id);
            },
            true);
    },
    keyOf);

const Family<QString, FutureProvider<QList<GroupMember>>> groupMembersProvider(
    [](const QString& id) {
        return std::make_unique<FutureProvider<QList<GroupMember>>>(
            "groupMembersProvider",
            [id](Ref& ref) -> QCoro::Task<QList<GroupMember>> {
                if (isBlank(id)) return nothing<QList<GroupMember>>();
                return fetchMembers(ref.read(groupApiProvider), id, &ref.graph());
            },
            true);
    },
    keyOf);

const Family<QString, FutureProvider<QList<GroupMemberBrief>>> groupMemberAvatarsProvider(
    [](const QString& id) {
        return std::make_unique<FutureProvider<QList<GroupMemberBrief>>>(
            "groupMemberAvatarsProvider",
            [id](Ref& ref) -> QCoro::Task<QList<GroupMemberBrief>> {
                ref.keepAlive();
                if (isBlank(id)) return nothing<QList<GroupMemberBrief>>();
                return fetchBriefs(ref.read(groupApiProvider), id);
            },
            true);
    },
    keyOf);

void invalidateGroupData(Graph& graph, const QString& groupId) {
    graph.invalidate(groupDetailProvider(groupId));
    graph.invalidate(groupMembersProvider(groupId));
    graph.invalidate(groupMemberAvatarsProvider(groupId));
}

}  // namespace talvek

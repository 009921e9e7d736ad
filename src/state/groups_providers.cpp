#include "state/groups_providers.h"

#include <memory>

#include "data/api/group_api.h"
#include "state/contacts_providers.h"

namespace talvek {

namespace {

bool isBlank(const QString& id) {
    return id.trimmed().isEmpty();
}

// The calls hold the api themselves: a reply may arrive after the graph
// dropped the provider that asked.
QCoro::Task<std::optional<Group>> fetchDetail(std::shared_ptr<GroupApi> api, QString id) {
    co_return co_await api->detail(std::move(id));
}
QCoro::Task<QList<GroupMember>> fetchMembers(std::shared_ptr<GroupApi> api, QString id) {
    co_return co_await api->members(std::move(id));
}
QCoro::Task<QList<GroupMemberBrief>> fetchBriefs(std::shared_ptr<GroupApi> api, QString id) {
    co_return co_await api->memberBriefs(std::move(id));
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
    GroupsController::Deps deps;
    deps.api = ref.read(groupApiProvider);
    return new GroupsController(std::move(deps));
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
                return fetchMembers(ref.read(groupApiProvider), id);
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

#include "features/groups/groups_controller.h"

#include <utility>

#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "data/api/group_api.h"

namespace talvek {

GroupsController::GroupsController(Deps deps, QObject* parent) : _deps(std::move(deps)) {
    setParent(parent);
}

QCoro::Task<QList<Group>> GroupsController::build() {
    // The api is held by the task, so a reply after the controller is gone
    // lands nowhere.
    std::shared_ptr<GroupApi> api = _deps.api;
    co_return co_await api->groups();
}

QCoro::Task<> GroupsController::refresh() {
    setState(AsyncValue<QList<Group>>::loading());
    return runBuild();
}

QCoro::Task<std::optional<Group>> GroupsController::create(QStringList memberIds, QString name) {
    auto alive = _alive.token();
    std::shared_ptr<GroupApi> api = _deps.api;
    std::optional<Group> created = co_await api->createGroup(memberIds, name);
    if (!alive) co_return created;
    detach(refresh(), lcContacts);
    // The service opened the group's conversation: the list shows it now,
    // not at its next reload.
    if (_deps.reloadConversations) detach(_deps.reloadConversations(true), lcContacts);
    co_return created;
}

QCoro::Task<GroupInvitation> GroupsController::invite(QString groupId, QStringList memberIds) {
    auto alive = _alive.token();
    std::shared_ptr<GroupApi> api = _deps.api;
    GroupInvitation outcome = co_await api->invite(groupId, memberIds);
    if (alive && _deps.membersChanged) _deps.membersChanged(groupId);
    co_return outcome;
}

QCoro::Task<> GroupsController::removeMember(QString groupId, QString userId) {
    auto alive = _alive.token();
    std::shared_ptr<GroupApi> api = _deps.api;
    co_await api->removeMember(groupId, userId);
    if (alive && _deps.membersChanged) _deps.membersChanged(groupId);
}

QCoro::Task<> GroupsController::quit(QString groupId) {
    auto alive = _alive.token();
    std::shared_ptr<GroupApi> api = _deps.api;
    co_await api->quit(groupId);
    if (!alive) co_return;
    // Nothing of the group is left to show or send to: the service lists
    // neither its conversation nor its history for someone outside it.
    if (_deps.leftGroup) _deps.leftGroup(groupId);
    co_await refresh();
    if (!alive || !_deps.reloadConversations) co_return;
    co_await _deps.reloadConversations(false);
}

}  // namespace talvek

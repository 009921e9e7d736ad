#include "features/groups/groups_controller.h"

#include <utility>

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

}  // namespace talvek

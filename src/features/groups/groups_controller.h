#pragma once

#include <QList>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/graph/async_controller.h"
#include "data/models/group.h"

namespace talvek {

class GroupApi;

// The groups the signed-in user belongs to, in the service's order. It hears
// nothing from the real-time link: the list changes only when refreshed.
class GroupsController : public AsyncController<QList<Group>> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<GroupApi> api;
    };

    explicit GroupsController(Deps deps, QObject* parent = nullptr);

    // Loading without the previous list (the pane shows its progress ring,
    // not a list that may be stale), then the fresh list or an error.
    QCoro::Task<> refresh();

protected:
    QCoro::Task<QList<Group>> build() override;

private:
    Deps _deps;
};

}  // namespace talvek

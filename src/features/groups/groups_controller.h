#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/graph/async_controller.h"
#include "data/models/group.h"

namespace talvek {

class GroupApi;

// The groups the signed-in user belongs to, in the service's order, and the
// changes the user makes to groups: creating one, inviting, removing a
// member, leaving. It hears nothing from the real-time link: the list
// changes only when refreshed.
//
// A change runs its own follow-ups (this list, the conversation list, the
// group's cached members), and only while this list is alive: once a
// sign-out has dropped it, nothing more is asked of the service.
class GroupsController : public AsyncController<QList<Group>> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<GroupApi> api;
        // Drops what is cached of one group's members, so that every view of
        // them loads afresh.
        std::function<void(const QString& groupId)> membersChanged;
        // Reloads the conversation list (the service opens or drops a
        // group's conversation), keeping what it shows meanwhile; quietly
        // when `quiet`.
        std::function<QCoro::Task<>(bool quiet)> reloadConversations;
        // The user is no longer in the group: its chat closes.
        std::function<void(const QString& groupId)> leftGroup;
    };

    explicit GroupsController(Deps deps, QObject* parent = nullptr);

    // Loading without the previous list (the pane shows its progress ring,
    // not a list that may be stale), then the fresh list or an error.
    QCoro::Task<> refresh();

    // Creates a group of these friends (in the order they were picked);
    // none when the reply names no group. The lists reload afterwards,
    // without being waited for. The service's failure reaches the caller.
    QCoro::Task<std::optional<Group>> create(QStringList memberIds, QString name);
    // Invites friends; says who joined and who the service turned away.
    QCoro::Task<GroupInvitation> invite(QString groupId, QStringList memberIds);
    QCoro::Task<> removeMember(QString groupId, QString userId);
    // Leaves the group: its chat closes, then this list and the
    // conversation list reload.
    QCoro::Task<> quit(QString groupId);

protected:
    QCoro::Task<QList<Group>> build() override;

private:
    Deps _deps;
};

}  // namespace talvek

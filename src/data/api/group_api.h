#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/api/widget_guard.h"
#include "data/models/group.h"

namespace talvek {

class ApiClient;

// The service's group calls. Keeps no state; failures are the HTTP client's
// ApiException. Calls are virtual so that controllers can be driven by a
// scripted stand-in.
class GroupApi {
public:
    explicit GroupApi(std::shared_ptr<ApiClient> client) : _client(std::move(client)) {}
    virtual ~GroupApi() = default;
    GroupApi(const GroupApi&) = delete;
    GroupApi& operator=(const GroupApi&) = delete;

    // The signed-in user's groups in the service's order.
    virtual QCoro::Task<QList<Group>> groups();
    // None when the reply holds no group.
    virtual QCoro::Task<std::optional<Group>> detail(QString groupId);
    // Owner first, then administrators, then the other members.
    virtual QCoro::Task<QList<GroupMember>> members(QString groupId);
    // At most the first nine members in the service's order.
    virtual QCoro::Task<QList<GroupMemberBrief>> memberBriefs(QString groupId);
    // None when the reply holds no group.
    virtual QCoro::Task<std::optional<Group>> createGroup(QStringList memberIds, QString name);
    // Who joined and who was refused; sends nothing for an empty list.
    virtual QCoro::Task<GroupInvitation> invite(QString groupId, QStringList memberIds);
    virtual QCoro::Task<> removeMember(QString groupId, QString userId);
    virtual QCoro::Task<> quit(QString groupId);

    static constexpr int kMaxBriefs = 9;

protected:
    GroupApi() = default;  // for fakes

private:
    std::shared_ptr<ApiClient> _client;
};

}  // namespace talvek

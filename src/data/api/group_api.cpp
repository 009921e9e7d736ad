/*
 * Carries out the group calls over the shared ApiClient and converts the replies to models. detail
 * and createGroup share groupOf, which accepts a wrapped or a bare group. members and memberBriefs
 * read the same endpoint but differ in order and length: the first sorts the full list by role,
 * the second keeps the service's order and stops early.
 */
#include "data/api/group_api.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "core/utils/json_readers.h"
#include "data/api/request_ids.h"

namespace talvek {

namespace {

int rank(GroupRole role) {
    switch (role) {
        case GroupRole::owner:
            return 0;
        case GroupRole::admin:
            return 1;
        case GroupRole::member:
            // Leaves the switch so that ordinary members and any value outside the enumeration
            // share the last rank. With no default label, compilers can warn when a new role is
            // not handled.
            break;
    }
    return 2;
}

// The group under "group", or the reply itself; none without an object.
std::optional<Group> groupOf(const QJsonValue& reply) {
    const QJsonObject o = asJsonMap(reply);
    const QJsonValue inner = o.value(QLatin1String("group"));
    // A missing or null "group" means the reply itself is the group. A "group" of another type,
    // such as a text, becomes an empty map and so gives none, without falling back to the outer
    // object.
    const QJsonObject g = (inner.isUndefined() || inner.isNull()) ? o : asJsonMap(inner);
    if (g.isEmpty()) return std::nullopt;
    return Group::fromJson(g);
}

}  // namespace

QCoro::Task<QList<Group>> GroupApi::groups() {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::groups);
    QList<Group> out;
    for (const QJsonValue v : asJsonList(reply)) out.append(Group::fromJson(asJsonMap(v)));
    co_return out;
}

QCoro::Task<std::optional<Group>> GroupApi::detail(QString groupId) {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::groupById(groupId));
    co_return groupOf(reply);
}

QCoro::Task<QList<GroupMember>> GroupApi::members(QString groupId) {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::groupMembers(groupId));
    QList<GroupMember> out;
    for (const QJsonValue v : asJsonList(reply)) out.append(GroupMember::fromJson(asJsonMap(v)));
    // The sort must be stable to keep the service's order within a role. Member A, owner B, admin
    // C, member D becomes B, C, A, D.
    std::stable_sort(out.begin(), out.end(), [](const GroupMember& a, const GroupMember& b) {
        return rank(a.role) < rank(b.role);
    });
    co_return out;
}

QCoro::Task<QList<GroupMemberBrief>> GroupApi::memberBriefs(QString groupId) {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::groupMembers(groupId));
    QList<GroupMemberBrief> out;
    for (const QJsonValue v : asJsonList(reply)) {
        // Checked before appending, so a tenth entry is never added. The limit applies only here:
        // the request still asks for the whole member list.
        if (out.size() == kMaxBriefs) break;
        out.append(GroupMemberBrief::fromJson(asJsonMap(v)));
    }
    co_return out;
}

QCoro::Task<std::optional<Group>> GroupApi::createGroup(QStringList memberIds, QString name) {
    const QJsonObject body{
        {QStringLiteral("name"), name},
        {QStringLiteral("memberIds"), idValues(memberIds)},
    };
    const QJsonValue reply = co_await _client->post(ApiEndpoints::groups, body);
    co_return groupOf(reply);
}

QCoro::Task<GroupInvitation> GroupApi::invite(QString groupId, QStringList memberIds) {
    // Returns before any request is made, with a default-built invitation.
    if (memberIds.isEmpty()) co_return GroupInvitation{};
    const QJsonObject body{{QStringLiteral("memberIds"), idValues(memberIds)}};
    const QJsonValue reply = co_await _client->post(ApiEndpoints::groupMembers(groupId), body);
    co_return GroupInvitation::fromReply(reply, memberIds);
}

QCoro::Task<> GroupApi::removeMember(QString groupId, QString userId) {
    // Both ids are in the path; the group and the user together name the membership to delete.
    co_await _client->del(ApiEndpoints::groupMember(groupId, userId));
}

QCoro::Task<> GroupApi::quit(QString groupId) {
    co_await _client->post(ApiEndpoints::groupQuit(groupId));
}

}  // namespace talvek

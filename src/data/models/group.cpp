/*
 * Decodes groups, their members and invitation replies from the service's JSON. Key chains pick
 * the first present value, and groups and members both get their role through groupRoleFrom.
 * fromReply reads the refusals before the joins, because the joins may have to be worked out from
 * them.
 */
#include "data/models/group.h"

#include <QJsonArray>

#include "core/utils/json_readers.h"
#include "data/models/json_keys.h"

namespace talvek {

using json_keys::firstText;
using json_keys::firstValue;

GroupRole groupRoleFrom(const QJsonValue& value) {
    const std::optional<QString> text = json_keys::textOf(value);
    if (text == QLatin1String("owner")) return GroupRole::owner;
    if (text == QLatin1String("admin")) return GroupRole::admin;
    return GroupRole::member;
}

Group Group::fromJson(const QJsonObject& json) {
    Group g;
    g.id = firstText(json, {"id", "groupId", "_id"}).value_or(QString());
    // A missing name keeps the struct's placeholder, but an empty one replaces it, because
    // firstText counts it as a value.
    if (auto name = firstText(json, {"name", "groupName"})) g.name = *name;
    g.avatar = firstText(json, {"avatar"});
    g.memberCount = asInt(json.value(QLatin1String("memberCount")));
    // A group prefers myRole and a member prefers role, so a record with both can give the two
    // types different roles.
    g.myRole = groupRoleFrom(firstValue(json, {"myRole", "role"}));
    return g;
}

GroupMember GroupMember::fromJson(const QJsonObject& json) {
    GroupMember m;
    m.id = firstText(json, {"id", "userId", "_id"}).value_or(QString());
    if (auto name = firstText(json, {"groupNickname", "nickname", "name", "username"})) {
        m.nickname = *name;
    }
    m.avatar = firstText(json, {"avatar", "avatarUrl"});
    m.role = groupRoleFrom(firstValue(json, {"role", "myRole"}));
    return m;
}

GroupMemberBrief GroupMemberBrief::fromJson(const QJsonObject& json) {
    GroupMemberBrief b;
    b.id = firstText(json, {"id", "userId"}).value_or(QString());
    if (auto name = firstText(json, {"nickname", "name"})) b.name = *name;
    b.avatar = firstText(json, {"avatar"});
    return b;
}

GroupInvitation GroupInvitation::fromReply(const QJsonValue& reply, const QStringList& asked) {
    const QJsonObject o = asJsonMap(reply);
    GroupInvitation out;
    for (const QJsonValue v : asJsonList(o.value(QLatin1String("refused")))) {
        const std::optional<QString> id =
            v.isObject() ? firstText(v.toObject(), {"userId", "id"}) : json_keys::textOf(v);
        if (id) out.refused.append(*id);
    }
    const QJsonValue added = o.value(QLatin1String("added"));
    // An array counts even when empty: then nobody joined. Without one, the refused are taken from
    // those asked, so asking "1", "2", "3" with "2" refused gives "1" and "3".
    if (added.isArray()) {
        for (const QJsonValue v : added.toArray()) {
            if (auto id = json_keys::textOf(v)) out.joined.append(*id);
        }
    } else {
        for (const QString& id : asked) {
            if (!out.refused.contains(id)) out.joined.append(id);
        }
    }
    return out;
}

}  // namespace talvek

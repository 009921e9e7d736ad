#include "data/models/group.h"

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
    if (auto name = firstText(json, {"name", "groupName"})) g.name = *name;
    g.avatar = firstText(json, {"avatar"});
    g.memberCount = asInt(json.value(QLatin1String("memberCount")));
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

}  // namespace talvek

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvek {

// A member's standing in a group, highest first.
enum class GroupRole { owner, admin, member };

// Exactly "owner" or "admin" (case matters); anything else, null included,
// is a plain member.
GroupRole groupRoleFrom(const QJsonValue& value);

// A group that the signed-in user belongs to.
struct Group {
    QString id;
    QString name = QStringLiteral("未命名群聊");
    std::optional<QString> avatar;
    qint64 memberCount = 0;
    GroupRole myRole = GroupRole::member;

    static Group fromJson(const QJsonObject& json);

    bool operator==(const Group&) const = default;
};

// One member of one group.
struct GroupMember {
    QString id;
    QString nickname = QStringLiteral("用户");
    std::optional<QString> avatar;
    GroupRole role = GroupRole::member;

    static GroupMember fromJson(const QJsonObject& json);

    bool operator==(const GroupMember&) const = default;
};

// What a group avatar draws of one member.
struct GroupMemberBrief {
    QString id;
    QString name = QStringLiteral("用户");
    std::optional<QString> avatar;

    static GroupMemberBrief fromJson(const QJsonObject& json);

    bool operator==(const GroupMemberBrief&) const = default;
};

// What the service made of an invitation: who joined, and who could not be
// invited (someone who blocked the inviter).
struct GroupInvitation {
    QStringList joined;
    QStringList refused;

    // From the reply's "added" ids and "refused" entries ({userId} objects or
    // bare ids). A reply that names no one who joined counts everyone asked
    // who was not refused.
    static GroupInvitation fromReply(const QJsonValue& reply, const QStringList& asked);

    bool operator==(const GroupInvitation&) const = default;
};

}  // namespace talvek

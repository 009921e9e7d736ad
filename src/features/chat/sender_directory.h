#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "data/models/friend.h"
#include "data/models/group.h"

namespace talvek {

// The name a message from the service carries for its sender: the first
// non-blank of "senderName", "senderNickname", "nickname", "fromName"
// (trimmed); empty when it carries none.
QString carriedSenderName(const QJsonObject& raw);
// The avatar it carries: "senderAvatar", "fromAvatar", the sender block's
// "avatar", or "avatar"; none when it carries none.
std::optional<QString> carriedSenderAvatar(const QJsonObject& raw);

// How a sender is drawn: the name above their messages (and the initial and
// colour of their avatar) and their picture.
struct SenderLook {
    QString name;
    std::optional<QString> avatar;

    bool operator==(const SenderLook&) const = default;
};

// Who wrote a message, as the signed-in user knows them: the remark they
// gave a friend, else the member's name in the group, else the name the
// message carries, else the friend's own name. The picture: the member's,
// else the friend's, else the one the message carries.
class SenderDirectory {
public:
    SenderDirectory() = default;
    SenderDirectory(const QList<Friend>& friends, const QList<GroupMember>& members);

    QString nameOf(const QString& senderId, const QString& carriedName) const;
    // From the message's carried names and avatar (its `raw`) where the
    // lists know nothing better.
    SenderLook lookOf(const QString& senderId, const QJsonObject& raw) const;

    bool operator==(const SenderDirectory&) const = default;

private:
    struct Known {
        QString remark;
        QString memberName;
        QString ownName;
        std::optional<QString> memberAvatar;
        std::optional<QString> friendAvatar;

        bool operator==(const Known&) const = default;
    };
    QHash<QString, Known> _known;
};

}  // namespace talvek

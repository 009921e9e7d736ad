#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace talvek {

// A user as the signed-in user sees them: a friend, a search result, the
// sender of a request or the subject of a profile card.
struct Friend {
    QString id;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<QString> signature;
    // The signed-in user's private name for this user.
    std::optional<QString> remark;
    // The public account number.
    std::optional<QString> talvekId;
    // Where the service places the user by IP address.
    std::optional<QString> ipCity;
    // Presence as the service reports it: none when it is not known (hidden
    // by the user, the official account, or a service that does not say).
    std::optional<bool> isOnline;
    bool isVip = false;
    bool isMutualFriend = true;
    bool isFriend = false;

    static Friend fromJson(const QJsonObject& json);

    // The first of remark, nickname, username that is not blank, trimmed;
    // otherwise the id.
    QString displayName() const;

    // Only the friendship flag and the remark ever change; a value left
    // empty keeps the current one.
    struct Changes {
        std::optional<bool> isFriend;
        std::optional<QString> remark;
    };
    Friend copyWith(const Changes& changes) const;
    // The same user with the presence the link reported.
    Friend withPresence(std::optional<bool> online) const;

    bool operator==(const Friend&) const = default;
};

// A friend request received by the signed-in user.
struct FriendRequest {
    QString id;
    Friend fromUser;
    std::optional<QString> message;
    // Lower-case: "pending", "accepted", "rejected" or whatever else the
    // service sends (shown like a pending one).
    QString status = QStringLiteral("pending");
    std::optional<QDateTime> createdAt;

    static FriendRequest fromJson(const QJsonObject& json);

    bool isPending() const { return status == QLatin1String("pending"); }

    bool operator==(const FriendRequest&) const = default;
};

}  // namespace talvek

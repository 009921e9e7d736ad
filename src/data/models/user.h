#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace talvek {

// The signed-in user's own profile; also the format of the cached profile.
struct User {
    QString id;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<QString> phone;
    std::optional<QString> signature;
    std::optional<QString> talvekId;

    static User fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // Nickname when not empty, else the username (even empty), else the id.
    QString displayName() const;
    // The identifier shown as the user's account: talvekId, username, id.
    QString accountId() const;

    bool operator==(const User&) const = default;
};

// What a successful sign-in returns.
struct AuthResult {
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<User> user;

    static AuthResult fromJson(const QJsonObject& json);
};

}  // namespace talvek

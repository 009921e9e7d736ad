/*
 * Decodes the service's loosely named JSON into User and AuthResult values and writes a User back
 * under one fixed set of names. Both decoders read text through firstText, so where a member has
 * several names, their order in the list decides which wins. Every name toJson writes is among
 * those fromJson looks up, which lets a cached profile be read by the same decoder.
 */
#include "data/models/user.h"

#include <initializer_list>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/utils/json_readers.h"

namespace talvek {

namespace {

// The first of `keys` that is present and not null, as text.
std::optional<QString> firstText(const QJsonObject& json, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isNull() || v.isUndefined()) continue;
        // A nested object or array is kept as compact JSON text instead of being passed over, so
        // it too ends the search.
        if (v.isObject() || v.isArray()) {
            return QString::fromUtf8(
                v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        }
        // An empty string counts as present: with nickname "" and name "Bo", name is not
        // consulted.
        return asText(v);
    }
    return std::nullopt;
}

// An absent text is written as JSON null, which firstText skips, so it is absent again when read
// back.
QJsonValue orNull(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

}  // namespace

User User::fromJson(const QJsonObject& json) {
    User u;
    u.id = firstText(json, {"id", "userId", "_id"}).value_or(QString());
    u.username = firstText(json, {"username"});
    u.nickname = firstText(json, {"nickname", "nickName", "name"});
    u.avatar = firstText(json, {"avatar", "avatarUrl", "headImg"});
    u.phone = firstText(json, {"phone", "mobile"});
    u.signature = firstText(json, {"signature"});
    u.talvekId = firstText(json, {"talvekId", "talvekID", "account"});
    return u;
}

QJsonObject User::toJson() const {
    return QJsonObject{
        {"id", id},
        {"username", orNull(username)},
        {"nickname", orNull(nickname)},
        {"avatar", orNull(avatar)},
        {"phone", orNull(phone)},
        {"signature", orNull(signature)},
        {"talvekId", orNull(talvekId)},
    };
}

QString User::displayName() const {
    if (nickname && !nickname->isEmpty()) return *nickname;
    if (username) return *username;
    return id;
}

// Blank texts are passed over, unlike in displayName: talvekId "  " with username " bo " gives
// "bo". The id is the last resort and is returned untrimmed.
QString User::accountId() const {
    if (talvekId && !talvekId->trimmed().isEmpty()) return talvekId->trimmed();
    if (username && !username->trimmed().isEmpty()) return username->trimmed();
    return id;
}

AuthResult AuthResult::fromJson(const QJsonObject& json) {
    AuthResult r;
    // A missing token becomes an empty string, which AuthController::_run treats as a failed
    // sign-in.
    r.accessToken = firstText(json, {"accessToken", "access_token", "token"}).value_or(QString());
    r.refreshToken = firstText(json, {"refreshToken", "refresh_token"});
    for (const char* key : {"user", "userInfo", "profile"}) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        // Only the first present member counts (null is absent, as for every
        // other member); a non-object there means no user.
        if (v.isObject()) r.user = User::fromJson(v.toObject());
        break;
    }
    return r;
}

}  // namespace talvek

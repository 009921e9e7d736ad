/*
 * Decodes users and friend requests from the service's records and makes changed copies of users.
 * A request embeds its sender, which is decoded through Friend::fromJson, so both follow the same
 * key chains. A flag that is absent is told apart from one that is false: presence stays unknown,
 * and the two friendship flags have different defaults.
 */
#include "data/models/friend.h"

#include "core/utils/json_readers.h"
#include "data/models/json_keys.h"
#include "data/models/message.h"

namespace talvek {

using json_keys::firstText;
using json_keys::firstValue;

namespace {

std::optional<QString> nonBlank(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    QString t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// An ISO-8601 date-time in local time; none for anything else.
std::optional<QDateTime> isoDateOf(const QJsonValue& value) {
    // Unlike Message::dateOf, this has no branch for epoch numbers.
    const std::optional<QString> text = json_keys::textOf(value);
    if (!text) return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return localDateTime(parsed.toMSecsSinceEpoch());
}

}  // namespace

Friend Friend::fromJson(const QJsonObject& json) {
    Friend f;
    f.id = firstText(json, {"id", "userId", "_id"}).value_or(QString());
    f.username = firstText(json, {"username"});
    f.nickname = firstText(json, {"nickname", "nickName", "name"});
    f.avatar = firstText(json, {"avatar", "avatarUrl"});
    f.signature = firstText(json, {"signature"});
    f.remark = firstText(json, {"remark"});
    f.talvekId = firstText(json, {"talvekId", "talvekID", "account"});
    f.ipCity = firstText(json, {"ipCity"});
    // Missing or null is unknown, never offline.
    const QJsonValue online = json.value(QLatin1String("isOnline"));
    if (!online.isUndefined() && !online.isNull()) f.isOnline = asBool(online);
    f.isVip = asBool(json.value(QLatin1String("isVip")));
    // The key's presence decides, even with a null value: a reply that
    // speaks of mutual friendship and says null means no.
    const auto mutualKey = QLatin1String("isMutualFriend");
    const auto friendKey = QLatin1String("isFriend");
    // Without either key, mutual friendship is assumed but isFriend keeps its default of false.
    // {"isMutualFriend":true} alone sets both, since isFriend then follows it.
    f.isMutualFriend = json.contains(mutualKey) ? asBool(json.value(mutualKey)) : true;
    if (json.contains(friendKey)) {
        f.isFriend = asBool(json.value(friendKey));
    } else if (json.contains(mutualKey)) {
        f.isFriend = asBool(json.value(mutualKey));
    }
    return f;
}

QString Friend::displayName() const {
    for (const auto* v : {&remark, &nickname, &username}) {
        // A remark of " " is passed over, so with nickname " Ann " the result is "Ann".
        if (auto t = nonBlank(*v)) return *t;
    }
    return id;
}

Friend Friend::copyWith(const Changes& changes) const {
    Friend f = *this;
    if (changes.isFriend) f.isFriend = *changes.isFriend;
    // An empty text is still a value: it replaces the old remark, and displayName then moves on to
    // the nickname.
    if (changes.remark) f.remark = changes.remark;
    return f;
}

Friend Friend::withPresence(std::optional<bool> online) const {
    Friend f = *this;
    // Assigned even when none, which sets presence back to unknown; in Changes an absent value
    // would mean keep.
    f.isOnline = online;
    return f;
}

FriendRequest FriendRequest::fromJson(const QJsonObject& json) {
    FriendRequest r;
    r.id = firstText(json, {"id", "_id", "requestId"}).value_or(QString());
    const QJsonValue user = firstValue(json, {"user", "sender", "fromUser"});
    // A sender that is missing or no object decodes from an empty object, so the request survives
    // with an empty fromUser id.
    r.fromUser = Friend::fromJson(user.isObject() ? user.toObject() : QJsonObject());
    r.message = firstText(json, {"message", "requestMessage"});
    // Lowered because isPending compares exactly; a record without a status stays pending.
    if (const auto status = firstText(json, {"status"})) r.status = status->toLower();
    r.createdAt = isoDateOf(firstValue(json, {"createdAt", "createTime"}));
    return r;
}

}  // namespace talvek

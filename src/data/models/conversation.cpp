/*
 * Decodes conversation records whose keys vary and derives changed copies of them. fromJson
 * settles the chat kind first, then takes names and identifiers from the nested target before the
 * record's own keys, and last reads the preview from either a lastMessage object or plain text.
 * Dates go through Message::dateOf, so conversations and messages read them alike.
 */
#include "data/models/conversation.h"

#include <cmath>

#include "core/utils/json_readers.h"
#include "data/models/json_keys.h"
#include "data/models/message.h"

namespace talvek {

Conversation Conversation::fromJson(const QJsonObject& json) {
    using json_keys::firstText;
    using json_keys::firstValue;
    using json_keys::textOf;
    Conversation c;

    // Either text key naming "group" outweighs the flag, so {"type":"group","isGroup":false} is a
    // group. The flag counts only as a JSON boolean; the number 1 leaves the chat private.
    if (asText(json.value(QLatin1String("chatType"))) == u"group" ||
        asText(json.value(QLatin1String("type"))) == u"group") {
        c.isGroup = true;
    } else {
        const QJsonValue flag = json.value(QLatin1String("isGroup"));
        c.isGroup = flag.isBool() && flag.toBool();
    }

    const QJsonValue targetValue = json.value(QLatin1String("target"));
    const QJsonObject target = targetValue.isObject() ? targetValue.toObject() : QJsonObject{};
    // The target's keys come first, then the conversation's own.
    auto chain = [&](std::initializer_list<const char*> targetKeys,
                     std::initializer_list<const char*> ownKeys) -> std::optional<QString> {
        // Only a missing or null target value falls through to the record's own keys. An empty
        // text in the target is a value and wins.
        const QJsonValue fromTarget = firstValue(target, targetKeys);
        if (!fromTarget.isUndefined()) return textOf(fromTarget);
        return firstText(json, ownKeys);
    };

    // Shared with the messages' identifiers, so matching them reads no text.
    c.targetId = sharedText(chain({"id"}, {"targetId", "peerId", "toId"}).value_or(QString()));
    c.title = chain({"remark", "nickname", "name"}, {"title", "name", "nickname"});
    c.avatar = chain({"avatar"}, {"avatar", "avatarUrl"});
    c.talvekId = chain({"talvekId", "talvekID", "account"}, {"talvekId"});
    c.id = firstText(json, {"id", "conversationId", "_id"}).value_or(QString());

    const QJsonValue last = json.value(QLatin1String("lastMessage"));
    if (last.isObject()) {
        const QJsonObject lastObject = last.toObject();
        c.lastMessage = textOf(lastObject.value(QLatin1String("content")));
        c.lastMessageId = firstText(lastObject, {"id", "messageId"}).value_or(QString());
        c.lastSenderId =
            sharedText(firstText(lastObject, {"senderId", "fromId"}).value_or(QString()));
        // Unlike firstText, this loop passes over blank names as well as absent ones: senderName "
        // " with nickname "Ann" gives "Ann".
        for (const char* key : {"senderName", "senderNickname", "nickname", "fromName"}) {
            c.lastSenderName = textOf(lastObject.value(QLatin1String(key))).value_or(QString());
            c.lastSenderName = sharedText(c.lastSenderName.trimmed());
            if (!c.lastSenderName.isEmpty()) break;
        }
        c.lastRevoked = asBool(firstValue(lastObject, {"isRevoked", "revoked"}));
    } else {
        // Without an object only the preview text is known; the last message's identifier, sender
        // and revoked flag keep their defaults.
        c.lastMessage = firstText(json, {"lastMessage", "lastContent"});
    }
    c.unreadCount = intOf(firstValue(json, {"unreadCount", "unread"}));
    c.updatedAt = dateOf(firstValue(json, {"lastMessageTime", "updatedAt", "updateTime", "time"}));
    c.isPinned = asBool(firstValue(json, {"isPinned", "pinned"}));
    c.isMuted = asBool(firstValue(json, {"isMuted", "muted"}));
    return c;
}

// A value in Changes replaces and an absent one keeps, so a title can become an empty text here
// but cannot go back to none.
Conversation Conversation::copyWith(const Changes& ch) const {
    Conversation c = *this;
    if (ch.title) c.title = ch.title;
    if (ch.lastMessage) c.lastMessage = ch.lastMessage;
    if (ch.lastMessageId) c.lastMessageId = *ch.lastMessageId;
    if (ch.lastSenderId) c.lastSenderId = *ch.lastSenderId;
    if (ch.lastSenderName) c.lastSenderName = *ch.lastSenderName;
    if (ch.lastRevoked) c.lastRevoked = *ch.lastRevoked;
    if (ch.unreadCount) c.unreadCount = *ch.unreadCount;
    if (ch.updatedAt) c.updatedAt = ch.updatedAt;
    if (ch.isPinned) c.isPinned = *ch.isPinned;
    if (ch.isMuted) c.isMuted = *ch.isMuted;
    return c;
}

qint64 Conversation::intOf(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Qt's JSON keeps no difference between 3 and 3.0; only a number with
        // a fraction is a real number here.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
            // The bound lies just under 2^53 (about 9.007e15), up to which a double holds integers
            // exactly, so the cast loses nothing.
            return static_cast<qint64>(d);
        }
        // A fraction is not rounded: 3.5 gives 0, not 3.
        return 0;
    }
    if (value.isString()) return asInt(value);
    return 0;
}

std::optional<QDateTime> Conversation::dateOf(const QJsonValue& value) {
    return Message::dateOf(value);
}

QString conversationKey(bool isGroup, const QString& targetId) {
    return (isGroup ? QStringLiteral("group_") : QStringLiteral("private_")) + targetId;
}

}  // namespace talvek

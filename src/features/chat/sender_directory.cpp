/*
 * Works out the name and picture to draw for a message's sender. The constructor merges friends
 * and group members into one table by user identifier; lookOf then weighs that entry against what
 * the message's own JSON carries. Blank text counts as absent throughout, so each fallback moves
 * on to the next source.
 */
#include "features/chat/sender_directory.h"

namespace talvek {

namespace {

QString trimmedText(const QJsonValue& v) {
    return v.isString() ? v.toString().trimmed() : QString();
}

std::optional<QString> nonBlank(const std::optional<QString>& v) {
    if (!v || v->trimmed().isEmpty()) return std::nullopt;
    return v->trimmed();
}

}  // namespace

QString carriedSenderName(const QJsonObject& raw) {
    for (const char* key : {"senderName", "senderNickname", "nickname", "fromName"}) {
        QString text = trimmedText(raw.value(QLatin1String(key)));
        if (!text.isEmpty()) return text;
    }
    return {};
}

std::optional<QString> carriedSenderAvatar(const QJsonObject& raw) {
    // A missing or non-object "sender" gives an empty object, whose "avatar" then reads as blank
    // and is skipped.
    const QJsonObject sender = raw.value(QLatin1String("sender")).toObject();
    for (const QJsonValue& v :
         {raw.value(QLatin1String("senderAvatar")), raw.value(QLatin1String("fromAvatar")),
          sender.value(QLatin1String("avatar")), raw.value(QLatin1String("avatar"))}) {
        QString text = trimmedText(v);
        if (!text.isEmpty()) return text;
    }
    return std::nullopt;
}

SenderDirectory::SenderDirectory(const QList<Friend>& friends, const QList<GroupMember>& members) {
    for (const Friend& f : friends) {
        // Someone who is both friend and member gets one entry: each loop fills only its own
        // fields, and a repeated identifier within one list keeps the last values.
        Known& k = _known[f.id];
        k.remark = nonBlank(f.remark).value_or(QString());
        k.ownName = nonBlank(f.nickname).value_or(nonBlank(f.username).value_or(QString()));
        k.friendAvatar = nonBlank(f.avatar);
    }
    for (const GroupMember& m : members) {
        Known& k = _known[m.id];
        k.memberName = m.nickname.trimmed();
        k.memberAvatar = nonBlank(m.avatar);
    }
}

QString SenderDirectory::nameOf(const QString& senderId, const QString& carriedName) const {
    const auto it = _known.constFind(senderId);
    if (it != _known.cend()) {
        if (!it->remark.isEmpty()) return it->remark;
        if (!it->memberName.isEmpty()) return it->memberName;
    }
    if (!carriedName.trimmed().isEmpty()) return carriedName.trimmed();
    // The friend's own name comes last: with no remark or member name, a friend "Ann" whose
    // message carries "Annie" shows as "Annie", and as "Ann" only if it carries none.
    return it != _known.cend() ? it->ownName : QString();
}

SenderLook SenderDirectory::lookOf(const QString& senderId, const QJsonObject& raw) const {
    SenderLook look;
    look.name = nameOf(senderId, carriedSenderName(raw));
    const auto it = _known.constFind(senderId);
    if (it != _known.cend() && (it->memberAvatar || it->friendAvatar)) {
        look.avatar = it->memberAvatar ? it->memberAvatar : it->friendAvatar;
    } else {
        look.avatar = carriedSenderAvatar(raw);
    }
    return look;
}

}  // namespace talvek

#include "data/models/message.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "core/async/clock.h"
#include "core/config/app_config.h"
#include "core/utils/json_readers.h"
#include "data/models/json_keys.h"

namespace talvek {

MessageType messageTypeFromString(const QString& text) {
    if (text == u"text" || text == u"1") return MessageType::text;
    if (text == u"image" || text == u"2") return MessageType::image;
    if (text == u"sticker" || text == u"emoji" || text == u"face" || text == u"gif") {
        return MessageType::sticker;
    }
    if (text == u"voice" || text == u"audio") return MessageType::voice;
    if (text == u"video") return MessageType::video;
    if (text == u"file") return MessageType::file;
    if (text == u"location") return MessageType::location;
    if (text == u"card") return MessageType::card;
    if (text == u"system") return MessageType::system;
    return MessageType::unknown;
}

QString messagePreview(const Message& message) {
    switch (message.type) {
        case MessageType::video:
            return QStringLiteral("[视频]");
        case MessageType::file:
            return QStringLiteral("[文件]");
        case MessageType::voice:
            return QStringLiteral("[语音]");
        case MessageType::sticker:
            return QStringLiteral("[表情]");
        case MessageType::image:
            return QStringLiteral("[图片]");
        default:
            return message.content;
    }
}

QString messageTypeToWire(MessageType type) {
    switch (type) {
        case MessageType::image:
            return QStringLiteral("image");
        case MessageType::sticker:
            return QStringLiteral("sticker");
        case MessageType::voice:
            return QStringLiteral("voice");
        case MessageType::video:
            return QStringLiteral("video");
        case MessageType::file:
            return QStringLiteral("file");
        default:
            return QStringLiteral("text");
    }
}

bool looksLikeImageUrl(const QString& text) {
    static const QRegularExpression blank(QStringLiteral("\\s"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression imageEnd(QStringLiteral("\\.(png|jpe?g|gif|webp|bmp)(\\?.*)?$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // The cheap test first: most messages are no links at all.
    if (!t.startsWith(u"http://", Qt::CaseInsensitive) &&
        !t.startsWith(u"https://", Qt::CaseInsensitive) &&
        !t.startsWith(u"/uploads/", Qt::CaseInsensitive)) {
        return false;
    }
    if (blank.match(t).hasMatch()) return false;
    return imageEnd.match(t.toLower()).hasMatch();
}

QString newClientMessageId(const Clock& clock) {
    // The clock has millisecond resolution; the microsecond digits are drawn
    // at random so that two clients of one account rarely meet, and the
    // counter keeps this process's identifiers apart.
    static qint64 last = 0;
    qint64 micros = clock.nowMs() * 1000 + qint64(QRandomGenerator::global()->bounded(1000));
    micros = std::max(micros, last + 1);
    last = micros;
    return QStringLiteral("c") + QString::number(micros);
}

QDateTime localDateTime(qint64 msSinceEpoch) {
    // Zones change their offset only on a quarter hour, so one look-up in
    // the time-zone database serves every instant of that quarter hour (a
    // history page is mostly one or a few of them).
    constexpr qint64 quarterHour = 15 * 60 * 1000;
    thread_local qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    const qint64 quarter = msSinceEpoch >= 0 ? msSinceEpoch / quarterHour
                                             : (msSinceEpoch - quarterHour + 1) / quarterHour;
    if (quarter != cachedQuarter) {
        cachedOffset = QDateTime::fromMSecsSinceEpoch(msSinceEpoch).offsetFromUtc();
        cachedQuarter = quarter;
    }
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, cachedOffset);
}

QString temporaryMessageId(const QString& clientMessageId) {
    return QStringLiteral("temp_") + clientMessageId;
}

bool isTemporaryMessageId(const QString& id) {
    return id.startsWith(u"temp_");
}

PayloadChatKind payloadChatKind(const QJsonObject& payload) {
    const QString chatType = asText(payload.value(QLatin1String("chatType")));
    if (chatType == u"group") return PayloadChatKind::groupChat;
    if (chatType == u"private") return PayloadChatKind::privateChat;
    const QString groupId = asText(payload.value(QLatin1String("groupId")));
    if (!groupId.isEmpty()) return PayloadChatKind::groupChat;
    return PayloadChatKind::unknown;
}

namespace {

// "replySnapshot" as an object: given as one, or as JSON text holding one.
std::optional<QJsonObject> replySnapshotOf(const QJsonObject& json) {
    const QJsonValue v = json.value(QLatin1String("replySnapshot"));
    if (v.isObject()) return v.toObject();
    if (v.isString()) {
        const QString text = v.toString();
        if (text.trimmed().isEmpty()) return std::nullopt;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
        return doc.object();
    }
    return std::nullopt;
}

bool emptyOrNone(const std::optional<QString>& v) {
    return !v || v->isEmpty();
}

}  // namespace

Message Message::fromJson(const QJsonObject& json, const std::optional<QString>& currentUserId) {
    using json_keys::firstText;
    using json_keys::firstValue;
    Message m;
    m.id = firstText(json, {"id", "messageId", "_id"}).value_or(QString());
    m.senderId = firstText(json, {"senderId", "fromId", "from"}).value_or(QString());
    m.receiverId = firstText(json, {"receiverId", "groupId", "targetId", "toId"});
    m.content = firstText(json, {"content", "text", "body"}).value_or(QString());
    const auto typeText = firstText(json, {"messageType", "type"});
    m.type = typeText ? messageTypeFromString(*typeText) : MessageType::unknown;
    m.mediaUrl = firstText(json, {"mediaUrl", "media_url", "url"});
    m.createdAt = dateOf(firstValue(json, {"createdAt", "createTime", "time"}));
    m.isMine = currentUserId.has_value() && m.senderId == *currentUserId;
    if (asBool(firstValue(json, {"isRead", "read"}))) {
        m.isRead = true;
    } else {
        const QString status = asText(json.value(QLatin1String("status")));
        m.isRead = status == u"delivered" || status == u"read";
    }
    m.isRevoked = asBool(firstValue(json, {"isRevoked", "revoked"}));
    m.replyToId = firstText(json, {"replyToId"});
    if (const auto snapshot = replySnapshotOf(json)) {
        m.replySenderName = firstText(*snapshot, {"senderName"});
        m.replyContent = firstText(*snapshot, {"content"});
    }
    m.thumbnailUrl = firstText(json, {"thumbnailUrl", "thumbnail_url"});
    m.clientMessageId = firstText(json, {"clientMessageId", "client_message_id"});
    m.sendStatus = SendStatus::sent;
    m.raw = json;

    // A picture link sent as plain text is shown as a picture.
    if (emptyOrNone(m.mediaUrl) && looksLikeImageUrl(m.content)) {
        m.mediaUrl = m.content.trimmed();
        if (m.type == MessageType::text || m.type == MessageType::unknown) {
            m.type = MessageType::sticker;
        }
    }
    if (m.type == MessageType::sticker && emptyOrNone(m.mediaUrl) &&
        !m.content.trimmed().isEmpty()) {
        m.mediaUrl = m.content.trimmed();
    }
    return m;
}

Message Message::copyWith(const Changes& c) const {
    Message m = *this;
    if (c.isRead) m.isRead = *c.isRead;
    if (c.isRevoked) m.isRevoked = *c.isRevoked;
    if (c.replyToId) m.replyToId = c.replyToId;
    if (c.replySenderName) m.replySenderName = c.replySenderName;
    if (c.replyContent) m.replyContent = c.replyContent;
    if (c.sendStatus) m.sendStatus = *c.sendStatus;
    if (c.uploadProgress) m.uploadProgress = c.uploadProgress;
    if (c.failReason) m.failReason = c.failReason;
    if (c.failCode) m.failCode = c.failCode;
    return m;
}

std::optional<QString> Message::fullUrlOf(const std::optional<QString>& path) {
    return fullUrlOf(path, AppConfig::baseUrl());
}

std::optional<QString> Message::fullUrlOf(const std::optional<QString>& path,
                                          const QString& baseUrl) {
    if (!path || path->isEmpty()) return std::nullopt;
    if (path->startsWith(u"http")) return *path;
    QString base = baseUrl;
    if (base.endsWith(u'/')) base.chop(1);
    if (path->startsWith(u'/')) return base + *path;
    return base + u'/' + *path;
}

std::optional<QDateTime> Message::dateOf(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Qt's JSON keeps no difference between 5 and 5.0: a number without
        // a fraction counts as an integer.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
            const qint64 n = static_cast<qint64>(d);
            const qint64 ms = n >= 1'000'000'000'000LL ? n : n * 1000;
            return localDateTime(ms);
        }
    }
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else {
        text = asText(value);
    }
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return localDateTime(parsed.toMSecsSinceEpoch());
}

}  // namespace talvek

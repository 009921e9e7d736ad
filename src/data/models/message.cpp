/*
 * Turns the service's message records into Message values and holds the rules for types, dates,
 * identifiers and addresses around them. Message::fromJson walks a record once, sorting known keys
 * into slots through a shared table, then resolves fields from chains of slots and settles the
 * picture address after that. Dates try a quick fixed-shape reader before Qt's parser and stay
 * milliseconds until createdAt makes a local date-time. Repeated texts and kept members come from
 * per-thread pools, and less common fields sit in an extras block made on first need.
 */
#include "data/models/message.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include "core/async/clock.h"
#include "core/config/app_config.h"
#include "core/utils/json_readers.h"
#include "data/models/json_keys.h"

namespace talvek {

// Matching is exact, so "Image" is unknown. Only text and image also have a digit form.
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

// A sticker's content can be the bare picture address (see fromJson), so a label stands in for it.
// Kinds without a label, location and card included, show their content.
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

// Not the inverse of messageTypeFromString: location, card, system and unknown all go out as
// "text".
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
    // A blank inside means more than a lone link, so "/uploads/a.png look" is refused. Outer
    // blanks are already trimmed.
    if (blank.match(t).hasMatch()) return false;
    // The extension must end the text or be followed by a query: "/uploads/a.PNG?w=100" matches
    // once lowered, "/uploads/a.png#x" does not.
    return imageEnd.match(t.toLower()).hasMatch();
}

QString newClientMessageId(const Clock& clock) {
    // The clock has millisecond resolution; the microsecond digits are drawn
    // at random so that two clients of one account rarely meet, and the
    // counter keeps this process's identifiers apart.
    static qint64 last = 0;
    qint64 micros = clock.nowMs() * 1000 + qint64(QRandomGenerator::global()->bounded(1000));
    // A second call in the same millisecond may draw lower digits, and the clock may step back;
    // taking at least last + 1 keeps the sequence rising. With last at 5000700, a draw of 5000200
    // becomes 5000701.
    micros = std::max(micros, last + 1);
    last = micros;
    return QStringLiteral("c") + QString::number(micros);
}

QDateTime localDateTime(qint64 msSinceEpoch) {
    // Zones change their offset only on a quarter hour, so one look-up in
    // the time-zone database serves every instant of that quarter hour (a
    // history page is mostly one or a few of them).
    constexpr qint64 quarterHour = 15 * 60 * 1000;
    // No instant has this quarter, so the first call on a thread looks the offset up.
    thread_local qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    // Integer division truncates toward zero, so negative instants are shifted to round down: -1
    // and -900000 both give quarter -1, and -900001 gives -2. Without the shift, the quarters on
    // both sides of the epoch would share number 0.
    const qint64 quarter = msSinceEpoch >= 0 ? msSinceEpoch / quarterHour
                                             : (msSinceEpoch - quarterHour + 1) / quarterHour;
    if (quarter != cachedQuarter) {
        cachedOffset = QDateTime::fromMSecsSinceEpoch(msSinceEpoch).offsetFromUtc();
        cachedQuarter = quarter;
    }
    // The result carries a fixed offset, not the local zone, so adding days to it does not follow
    // a later daylight-saving change.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, cachedOffset);
}

QString temporaryMessageId(const QString& clientMessageId) {
    return QStringLiteral("temp_") + clientMessageId;
}

// Relies on the prefix temporaryMessageId writes; the two must change together.
bool isTemporaryMessageId(const QString& id) {
    return id.startsWith(u"temp_");
}

// An explicit chatType outweighs groupId. With neither sign the kind is unknown rather than
// private.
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
std::optional<QJsonObject> replySnapshotOf(const QJsonValue& v) {
    if (v.isObject()) return v.toObject();
    if (v.isString()) {
        const QString text = v.toString();
        if (text.trimmed().isEmpty()) return std::nullopt;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Broken JSON, or JSON that holds an array, counts as no snapshot; fromJson then leaves
        // the quoted name and text empty and still decodes the message.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
        return doc.object();
    }
    return std::nullopt;
}

bool present(const QJsonValue& v) {
    return !v.isNull() && !v.isUndefined();
}

// The members fromJson reads, in the order of each key chain.
enum Slot : int {
    kId,
    kMessageId,
    kUnderscoreId,
    kSenderId,
    kFromId,
    kFrom,
    kReceiverId,
    kGroupId,
    kTargetId,
    kToId,
    kContent,
    kText,
    kBody,
    kMessageType,
    kType,
    kMediaUrl,
    kMediaUrlSnake,
    kUrl,
    kCreatedAt,
    kCreateTime,
    kTime,
    kIsRead,
    kRead,
    kStatus,
    kIsRevoked,
    kRevoked,
    kReplyToId,
    kReplySnapshot,
    kThumbnailUrl,
    kThumbnailUrlSnake,
    kClientMessageId,
    kClientMessageIdSnake,
    // Being last, this is the number of slots and also the first number given to a kept member.
    kSlotCount
};

// The members kept in `raw`: what views read later (sender names and
// avatars, and the sender block that search results name).
constexpr const char* kKeptKeys[] = {"senderName", "senderNickname", "nickname",
                                     "fromName",   "senderRemark",   "senderAvatar",
                                     "fromAvatar", "avatar",         "sender"};
constexpr int kKeptCount = int(std::size(kKeptKeys));

struct KeyTable {
    QHash<QString, int> keys;  // read member -> slot; kept member -> kSlotCount + index
    KeyTable() {
        // Position decides the slot, so this list must keep the order of the Slot values; a name
        // added or moved in one place alone would put values under the wrong field.
        const char* read[kSlotCount] = {"id",
                                        "messageId",
                                        "_id",
                                        "senderId",
                                        "fromId",
                                        "from",
                                        "receiverId",
                                        "groupId",
                                        "targetId",
                                        "toId",
                                        "content",
                                        "text",
                                        "body",
                                        "messageType",
                                        "type",
                                        "mediaUrl",
                                        "media_url",
                                        "url",
                                        "createdAt",
                                        "createTime",
                                        "time",
                                        "isRead",
                                        "read",
                                        "status",
                                        "isRevoked",
                                        "revoked",
                                        "replyToId",
                                        "replySnapshot",
                                        "thumbnailUrl",
                                        "thumbnail_url",
                                        "clientMessageId",
                                        "client_message_id"};
        for (int i = 0; i < kSlotCount; ++i) keys.insert(QString::fromLatin1(read[i]), i);
        for (int i = 0; i < kKeptCount; ++i) {
            // Numbers from kSlotCount up mean a kept member: with 32 slots, "senderName" gets 32
            // and "sender" gets 40. fromJson subtracts kSlotCount again to find the index.
            keys.insert(QString::fromLatin1(kKeptKeys[i]), kSlotCount + i);
        }
    }
};

const KeyTable& keyTable() {
    // Built on the first call; the language makes other threads wait for that, and afterwards the
    // table is only read.
    static const KeyTable table;
    return table;
}

// Shared copies of repeated texts and kept members. Decoding happens on one
// thread, but a table per thread keeps that an assumption nobody relies on.
// The tables only grow with the number of distinct senders; past a limit
// they start again (what was shared stays shared).
constexpr qsizetype kPoolLimit = 4096;

// Messages with equal kept members get the same implicitly shared object instead of one each. The
// key spells out every kept member that is there, so equal keys stand for equal content.
QJsonObject sharedKept(const QJsonValue (&kept)[kKeptCount]) {
    thread_local QHash<QString, QJsonObject> pool;
    QString key;
    for (int i = 0; i < kKeptCount; ++i) {
        if (kept[i].isUndefined()) continue;
        // The index tells which member a text belongs to, so "Ann" as senderName and "Ann" as
        // nickname make different keys. Null has its own mark because the object stores a null
        // member but leaves out an absent one.
        key += QString::number(i) + u'=' +
               json_keys::textOf(kept[i]).value_or(QStringLiteral("\x1fnull")) + u'\x1e';
    }
    if (key.isEmpty()) return {};
    if (auto it = pool.constFind(key); it != pool.cend()) return *it;
    QJsonObject object;
    for (int i = 0; i < kKeptCount; ++i) {
        if (!kept[i].isUndefined()) object.insert(QLatin1String(kKeptKeys[i]), kept[i]);
    }
    if (pool.size() >= kPoolLimit) pool.clear();
    pool.insert(key, object);
    return object;
}

// Digits of a fixed width at `at`, or -1.
int digitsAt(QStringView s, qsizetype at, int width) {
    // Checked before any character is read, so a short text gives -1 instead of an access past the
    // end.
    if (at + width > s.size()) return -1;
    int n = 0;
    for (int i = 0; i < width; ++i) {
        const QChar c = s[at + i];
        // Only ASCII digits pass. A general number conversion would also take signs and blanks,
        // which have no place in a fixed-width field.
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

qint64 daysFromCivil(int y, int m, int d) {
    // Howard Hinnant's algorithm: days since 1970-01-01 of a proleptic
    // Gregorian date.
    y -= m <= 2;
    // Years begin in March here, so January and February count to the year before and a leap day
    // falls at the very end. An era is 400 years, or 146097 days; negative years are shifted so
    // that the division rounds down.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Days since 1 March: that day gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant is the count for 1970-01-01 itself: era 4 gives 584388 and doe is 135080,
    // together 719468, so that date yields 0.
    return qint64(era) * 146097 + doe - 719468;
}

// The common shape the service writes, "2026-12-15T10:00:00.000Z" or with
// a "+08:00" offset, read without the general parser; anything else (no
// zone, other precisions) is left to it.
std::optional<qint64> quickIsoMs(QStringView s) {
    // Twenty characters is the shortest accepted form, whole seconds and "Z", which also makes the
    // read at index 19 below valid.
    if (s.size() < 20 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' ||
        s[16] != u':') {
        return std::nullopt;
    }
    const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    const int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 ||
        sec > 59) {
        return std::nullopt;
    }
    // The month is in range by now, so this refuses days such as 30 February. Year 0000 is refused
    // too, since QDate has no such year and gives 0 days.
    if (d > QDate(y, mo, 1).daysInMonth()) return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    if (s[at] == u'.') {
        // Exactly three digits are taken. With a fourth, the zone tests below meet a digit and
        // give none.
        ms = digitsAt(s, at + 1, 3);
        if (ms < 0) return std::nullopt;
        at += 4;
    }
    int offsetMinutes = 0;
    // The length is tested before the character, so nothing is read past the end and nothing may
    // follow the zone.
    if (at + 1 == s.size() && s[at] == u'Z') {
        offsetMinutes = 0;
    } else if (at + 6 == s.size() && (s[at] == u'+' || s[at] == u'-') && s[at + 3] == u':') {
        const int oh = digitsAt(s, at + 1, 2), om = digitsAt(s, at + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (s[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const qint64 days = daysFromCivil(y, mo, d);
    // The offset is subtracted because a zone east of UTC is ahead of it: 10:00 at "+08:00" is 600
    // - 480 = 120 minutes, or 02:00 UTC.
    return ((days * 24 + h) * 60 + mi - offsetMinutes) * 60'000 + qint64(sec) * 1000 + ms;
}

}  // namespace

// The first copy of a text goes into the pool and later equal texts are answered with it, so many
// messages hold one buffer.
QString sharedText(const QString& text) {
    if (text.isEmpty()) return text;
    thread_local QSet<QString> pool;
    if (auto it = pool.constFind(text); it != pool.cend()) return *it;
    if (pool.size() >= kPoolLimit) pool.clear();
    pool.insert(text);
    return text;
}

// A record with no known member still yields a message, with empty texts, kNoTime and an unknown
// type. Without a current user, isMine is false.
Message Message::fromJson(const QJsonObject& json, const std::optional<QString>& currentUserId) {
    // One pass over the members, then the key chains over what was found.
    QJsonValue found[kSlotCount];
    QJsonValue kept[kKeptCount];
    // A default QJsonValue is null, not undefined, and sharedKept tells the two apart: without
    // this, absent kept members would be stored as null ones.
    for (QJsonValue& v : found) v = QJsonValue(QJsonValue::Undefined);
    for (QJsonValue& v : kept) v = QJsonValue(QJsonValue::Undefined);
    const QHash<QString, int>& keys = keyTable().keys;
    for (auto it = json.constBegin(), end = json.constEnd(); it != end; ++it) {
        const auto slot = keys.constFind(it.key());
        if (slot == keys.cend()) continue;
        if (*slot < kSlotCount) {
            found[*slot] = it.value();
        } else {
            kept[*slot - kSlotCount] = it.value();
        }
    }
    // Gives a reference into found, or to a static undefined value, so it may be used as long as
    // found lives. Null members are passed over like absent ones.
    const auto first = [&found](std::initializer_list<int> chain) -> const QJsonValue& {
        static const QJsonValue undefined(QJsonValue::Undefined);
        for (int i : chain) {
            if (present(found[i])) return found[i];
        }
        return undefined;
    };
    // Qt sizes a text read from JSON for its UTF-8 length; held for long, it
    // gives the spare room back (a Chinese text would otherwise take twice
    // its size).
    const auto text = [&first](std::initializer_list<int> chain) {
        std::optional<QString> t = json_keys::textOf(first(chain));
        if (t) t->squeeze();
        return t;
    };

    Message m;
    m.id = text({kId, kMessageId, kUnderscoreId}).value_or(QString());
    // Sender and receiver repeat from message to message, so they are pooled; message identifiers
    // are not. Text is squeezed before it enters the pool, so the shared copy is the compact one.
    m.senderId = sharedText(text({kSenderId, kFromId, kFrom}).value_or(QString()));
    m.receiverId = sharedText(text({kReceiverId, kGroupId, kTargetId, kToId}).value_or(QString()));
    m.content = text({kContent, kText, kBody}).value_or(QString());
    const auto typeText = text({kMessageType, kType});
    m.type = typeText ? messageTypeFromString(*typeText) : MessageType::unknown;
    QString mediaUrl = text({kMediaUrl, kMediaUrlSnake, kUrl}).value_or(QString());
    m.createdAtMs = msSinceEpochOf(first({kCreatedAt, kCreateTime, kTime})).value_or(kNoTime);
    m.isMine = currentUserId.has_value() && m.senderId == *currentUserId;
    if (asBool(first({kIsRead, kRead}))) {
        m.isRead = true;
    } else {
        // Even an explicit isRead of false gives way to the status, and "delivered" counts as read
        // here.
        const QString status = asText(found[kStatus]);
        m.isRead = status == u"delivered" || status == u"read";
    }
    m.isRevoked = asBool(first({kIsRevoked, kRevoked}));
    // The record comes from the service, so it counts as sent whatever its status text says.
    m.sendStatus = SendStatus::sent;
    m.raw = sharedKept(kept);

    // A picture link sent as plain text is shown as a picture.
    if (mediaUrl.isEmpty() && looksLikeImageUrl(m.content)) {
        mediaUrl = m.content.trimmed();
        // Another stated type is kept: a file message whose content is a picture link gets the
        // address but stays a file.
        if (m.type == MessageType::text || m.type == MessageType::unknown) {
            m.type = MessageType::sticker;
        }
    }
    // Catches stickers whose content looksLikeImageUrl does not recognise, such as a bare file
    // name: the trimmed content becomes the address as it stands.
    if (m.type == MessageType::sticker && mediaUrl.isEmpty() && !m.content.trimmed().isEmpty()) {
        mediaUrl = m.content.trimmed();
    }

    const QString replyToId = text({kReplyToId}).value_or(QString());
    QString replySenderName, replyContent;
    if (present(found[kReplySnapshot])) {
        if (const auto snapshot = replySnapshotOf(found[kReplySnapshot])) {
            replySenderName = json_keys::firstText(*snapshot, {"senderName"}).value_or(QString());
            replyContent = json_keys::firstText(*snapshot, {"content"}).value_or(QString());
            replySenderName.squeeze();
            replyContent.squeeze();
        }
    }
    const QString thumbnailUrl = text({kThumbnailUrl, kThumbnailUrlSnake}).value_or(QString());
    const QString clientMessageId =
        text({kClientMessageId, kClientMessageIdSnake}).value_or(QString());
    // The extras block is made only when one of these six texts holds something, so a plain text
    // message goes without it.
    if (!mediaUrl.isEmpty() || !replyToId.isEmpty() || !replySenderName.isEmpty() ||
        !replyContent.isEmpty() || !thumbnailUrl.isEmpty() || !clientMessageId.isEmpty()) {
        MessageExtras& x = m.extras();
        x.mediaUrl = mediaUrl;
        x.thumbnailUrl = thumbnailUrl;
        x.replyToId = replyToId;
        x.replySenderName = replySenderName;
        x.replyContent = replyContent;
        x.clientMessageId = clientMessageId;
    }
    return m;
}

std::optional<QDateTime> Message::createdAt() const {
    if (createdAtMs == kNoTime) return std::nullopt;
    return localDateTime(createdAtMs);
}

const QString& Message::emptyText() {
    static const QString empty;
    return empty;
}

const QByteArray& Message::localBytes() const {
    // Stands in when there are no extras, so a read returns a valid reference without creating the
    // block.
    static const QByteArray none;
    return _extras ? _extras->localBytes : none;
}

std::optional<double> Message::uploadProgress() const {
    // A negative stored value stands for no progress; 0 is a real one, an upload just begun.
    if (!_extras || _extras->uploadProgress < 0) return std::nullopt;
    return _extras->uploadProgress;
}

// Creates the block when there is none, so a reader that only wants to look tests _extras instead,
// as the two methods above do.
MessageExtras& Message::extras() {
    if (!_extras) _extras = new MessageExtras;
    return *_extras;
}

bool Message::operator==(const Message& o) const {
    // A block holding only defaults equals no block, so a message whose extras were created but
    // never filled still equals one without. The order matters: two missing blocks are settled by
    // the first test, so the later ones never dereference a null pointer.
    const bool sameExtras =
        _extras == o._extras || (_extras && o._extras && *_extras == *o._extras) ||
        (!_extras && *o._extras == MessageExtras()) || (!o._extras && *_extras == MessageExtras());
    return sameExtras && id == o.id && senderId == o.senderId && content == o.content &&
           receiverId == o.receiverId && createdAtMs == o.createdAtMs && type == o.type &&
           sendStatus == o.sendStatus && isMine == o.isMine && isRead == o.isRead &&
           isRevoked == o.isRevoked && raw == o.raw;
}

// Only values present in the changes are applied; the identifier, content, type and media address
// carry over. Fields kept in extras go through their setters.
Message Message::copyWith(const Changes& c) const {
    Message m = *this;
    if (c.isRead) m.isRead = *c.isRead;
    if (c.isRevoked) m.isRevoked = *c.isRevoked;
    if (c.replyToId) m.setReplyToId(*c.replyToId);
    if (c.replySenderName) m.setReplySenderName(*c.replySenderName);
    if (c.replyContent) m.setReplyContent(*c.replyContent);
    if (c.sendStatus) m.sendStatus = *c.sendStatus;
    if (c.uploadProgress) m.setUploadProgress(*c.uploadProgress);
    if (c.failReason) m.setFailReason(*c.failReason);
    if (c.failCode) m.setFailCode(*c.failCode);
    return m;
}

std::optional<QString> Message::fullUrlOf(const std::optional<QString>& path) {
    return fullUrlOf(path, AppConfig::baseUrl());
}

std::optional<QString> Message::fullUrlOf(const std::optional<QString>& path,
                                          const QString& baseUrl) {
    if (!path || path->isEmpty()) return std::nullopt;
    // An address that is already complete is returned unchanged; the prefix covers https too.
    if (path->startsWith(u"http")) return path;
    QString base = baseUrl;
    // Dropping the base's trailing slash leaves one slash at the join: "b" or "b/" with "x" or
    // "/x" gives "b/x" each time.
    if (base.endsWith(u'/')) base.chop(1);
    if (path->startsWith(u'/')) return base + *path;
    return base + u'/' + *path;
}

std::optional<QDateTime> Message::dateOf(const QJsonValue& value) {
    const auto ms = msSinceEpochOf(value);
    if (!ms) return std::nullopt;
    return localDateTime(*ms);
}

std::optional<qint64> Message::msSinceEpochOf(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Qt's JSON keeps no difference between 5 and 5.0: a number without
        // a fraction counts as an integer.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
            const qint64 n = static_cast<qint64>(d);
            // From 10^12 up a number is taken as milliseconds, below that as seconds: 1700000000
            // becomes 1700000000000, which itself would stay as it is.
            return n >= 1'000'000'000'000LL ? n : n * 1000;
        }
    }
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else {
        text = asText(value);
    }
    const QString trimmed = text.trimmed();
    // None from the quick reader only means the shape was not its own, so Qt's parser gets the
    // text next. A text without a zone is read there as local time.
    if (const auto quick = quickIsoMs(trimmed)) return quick;
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

}  // namespace talvek

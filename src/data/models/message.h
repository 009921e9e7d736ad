#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace talvek {

class Clock;

enum class MessageType {
    text,
    image,
    sticker,
    voice,
    video,
    file,
    location,
    card,
    system,
    unknown
};

enum class SendStatus { sending, sent, failed };

// The wire strings the service uses for a type; matching is exact.
MessageType messageTypeFromString(const QString& text);
// The wire string of a type as a send request names it: text, image, sticker,
// voice, video or file; the kinds the service does not take are sent as text.
QString messageTypeToWire(MessageType type);
struct Message;
// The one-line text that stands for a message in lists and quotes: its
// content, or a bracketed word for media ("[图片]", "[视频]", ...).
QString messagePreview(const Message& message);

// An http(s) or /uploads/ link to a picture written as a message's whole text.
bool looksLikeImageUrl(const QString& text);

// "c" + microseconds since the epoch. Strictly increasing within the process,
// so two sends in the same millisecond never share an identifier (the service
// treats a repeated identifier as a retry of the first send).
QString newClientMessageId(const Clock& clock);
// The identifier of a local optimistic copy.
QString temporaryMessageId(const QString& clientMessageId);
bool isTemporaryMessageId(const QString& id);

// The local date-time of an instant, kept as the local wall time with its
// UTC offset fixed: it shows the same as a local time, and comparing or
// sorting it does not consult the time-zone database on every call.
QDateTime localDateTime(qint64 msSinceEpoch);
inline QDateTime localDateTime(const QDateTime& t) {
    return localDateTime(t.toMSecsSinceEpoch());
}

// Which kind of chat a real-time payload says it belongs to, from its own
// markers ("chatType", "groupId"); unknown when it carries none.
enum class PayloadChatKind { unknown, privateChat, groupChat };
PayloadChatKind payloadChatKind(const QJsonObject& payload);

// One chat message as held in memory. Decoded leniently from the service or
// made locally for an optimistic send; changed only through copyWith.
struct Message {
    QString id;
    QString senderId;
    QString content;
    MessageType type = MessageType::unknown;
    std::optional<QString> receiverId;
    std::optional<QDateTime> createdAt;
    bool isMine = false;
    bool isRead = false;
    bool isRevoked = false;
    std::optional<QString> replyToId;
    std::optional<QString> replySenderName;
    std::optional<QString> replyContent;
    std::optional<QString> mediaUrl;
    std::optional<QString> thumbnailUrl;
    SendStatus sendStatus = SendStatus::sent;
    std::optional<QByteArray> localBytes;
    std::optional<double> uploadProgress;
    std::optional<QString> clientMessageId;
    std::optional<QJsonObject> raw;
    std::optional<QString> failReason;
    std::optional<QString> failCode;

    static Message fromJson(const QJsonObject& json, const std::optional<QString>& currentUserId);

    // Fields copyWith may replace; a field left empty keeps its value, so
    // nothing can be cleared through it.
    struct Changes {
        std::optional<bool> isRead;
        std::optional<bool> isRevoked;
        std::optional<QString> replyToId;
        std::optional<QString> replySenderName;
        std::optional<QString> replyContent;
        std::optional<SendStatus> sendStatus;
        std::optional<double> uploadProgress;
        std::optional<QString> failReason;
        std::optional<QString> failCode;
    };
    Message copyWith(const Changes& changes) const;

    std::optional<QString> mediaFullUrl() const { return fullUrlOf(mediaUrl); }

    // A media path as a full URL: absolute links unchanged, paths under the
    // service base URL; none for none or empty.
    static std::optional<QString> fullUrlOf(const std::optional<QString>& path);
    static std::optional<QString> fullUrlOf(const std::optional<QString>& path,
                                            const QString& baseUrl);
    // Integers of 13 digits and more are milliseconds since the epoch, smaller
    // ones seconds; anything else is read as ISO-8601 text. Local time.
    static std::optional<QDateTime> dateOf(const QJsonValue& value);

    bool operator==(const Message&) const = default;
};

}  // namespace talvek

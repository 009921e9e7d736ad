#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <limits>
#include <optional>

namespace talvek {

class Clock;

enum class MessageType : quint8 {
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

enum class SendStatus : quint8 { sending, sent, failed };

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

// The parts of a message that most messages lack: the picture or video, a
// quote, the sending client's identifier, and what a local copy shows while
// it is being sent. Kept apart so that a plain text message pays one pointer
// for all of them. An empty text stands for "none" throughout.
struct MessageExtras : QSharedData {
    QString mediaUrl;
    QString thumbnailUrl;
    QString replyToId;
    QString replySenderName;
    QString replyContent;
    QString clientMessageId;
    // Only on a local optimistic copy:
    QByteArray localBytes;       // a picture shown until the stored one replaces it
    double uploadProgress = -1;  // 0..1; below 0 while there is none
    QString failReason;
    QString failCode;

    bool operator==(const MessageExtras& o) const {
        return mediaUrl == o.mediaUrl && thumbnailUrl == o.thumbnailUrl &&
               replyToId == o.replyToId && replySenderName == o.replySenderName &&
               replyContent == o.replyContent && clientMessageId == o.clientMessageId &&
               localBytes == o.localBytes && uploadProgress == o.uploadProgress &&
               failReason == o.failReason && failCode == o.failCode;
    }
};

// One chat message as held in memory. Decoded leniently from the service or
// made locally for an optimistic send; changed only through copyWith.
//
// Every listed chat keeps hundreds of these, so the record is small: the
// time is an integer, repeated identifiers share one string, the rarer parts
// live behind one shared pointer, and of the service's record only the
// sender's names and avatars are kept (in `raw`, shared by every message of
// the same sender).
struct Message {
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    QString id;
    QString senderId;
    QString content;
    QString receiverId;  // the peer or the group; empty when unknown
    qint64 createdAtMs = kNoTime;
    MessageType type = MessageType::unknown;
    SendStatus sendStatus = SendStatus::sent;
    bool isMine = false;
    bool isRead = false;
    bool isRevoked = false;
    // The members of the service's record that views read later (sender
    // names and avatars, the sender block); empty for local copies.
    QJsonObject raw;

    static Message fromJson(const QJsonObject& json, const std::optional<QString>& currentUserId);

    // When the message was created, as a local date-time; none when unknown.
    std::optional<QDateTime> createdAt() const;
    bool hasCreatedAt() const { return createdAtMs != kNoTime; }
    void setCreatedAt(const QDateTime& t) { createdAtMs = t.toMSecsSinceEpoch(); }

    const QString& mediaUrl() const { return _extras ? _extras->mediaUrl : emptyText(); }
    const QString& thumbnailUrl() const { return _extras ? _extras->thumbnailUrl : emptyText(); }
    const QString& replyToId() const { return _extras ? _extras->replyToId : emptyText(); }
    const QString& replySenderName() const {
        return _extras ? _extras->replySenderName : emptyText();
    }
    const QString& replyContent() const { return _extras ? _extras->replyContent : emptyText(); }
    const QString& clientMessageId() const {
        return _extras ? _extras->clientMessageId : emptyText();
    }
    const QByteArray& localBytes() const;
    std::optional<double> uploadProgress() const;
    const QString& failReason() const { return _extras ? _extras->failReason : emptyText(); }
    const QString& failCode() const { return _extras ? _extras->failCode : emptyText(); }

    void setMediaUrl(const QString& v) { extras().mediaUrl = v; }
    void setThumbnailUrl(const QString& v) { extras().thumbnailUrl = v; }
    void setReplyToId(const QString& v) { extras().replyToId = v; }
    void setReplySenderName(const QString& v) { extras().replySenderName = v; }
    void setReplyContent(const QString& v) { extras().replyContent = v; }
    void setClientMessageId(const QString& v) { extras().clientMessageId = v; }
    void setLocalBytes(const QByteArray& v) { extras().localBytes = v; }
    void setUploadProgress(double v) { extras().uploadProgress = v; }
    void setFailReason(const QString& v) { extras().failReason = v; }
    void setFailCode(const QString& v) { extras().failCode = v; }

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

    std::optional<QString> mediaFullUrl() const { return fullUrlOf(mediaUrl()); }

    // A media path as a full URL: absolute links unchanged, paths under the
    // service base URL; none for none or empty.
    static std::optional<QString> fullUrlOf(const std::optional<QString>& path);
    static std::optional<QString> fullUrlOf(const std::optional<QString>& path,
                                            const QString& baseUrl);
    // Integers of 13 digits and more are milliseconds since the epoch, smaller
    // ones seconds; anything else is read as ISO-8601 text. Local time.
    static std::optional<QDateTime> dateOf(const QJsonValue& value);
    // The same instant as milliseconds since the epoch.
    static std::optional<qint64> msSinceEpochOf(const QJsonValue& value);

    bool operator==(const Message& o) const;

private:
    static const QString& emptyText();
    MessageExtras& extras();

    QSharedDataPointer<MessageExtras> _extras;
};

// One shared copy of a text that many records repeat (sender and receiver
// identifiers): equal texts decoded apart then take the memory of one.
QString sharedText(const QString& text);

}  // namespace talvek

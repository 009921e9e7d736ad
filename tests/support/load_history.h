/*
 * Builds a whole message history from a few numbers and serves it page by page. Each record
 * follows from the shape, the chat and the message's index alone, so two runs with one shape give
 * the same data. The LoadHistoryApi constructor renders all pages to JSON up front; history() then
 * only looks one up by peer and last id and decodes it, which keeps the cost of generating records
 * out of the requests.
 */
#pragma once

// Histories shaped like the reference service's load account: one-to-one
// chats with the service's full message records (sender block, status and
// read flags, ISO times), mostly text, some pictures with a thumbnail, some
// replies with their snapshot, and own messages that carry the identifier
// the sending client chose. Served as page bodies so that a fake API decodes
// them the way the real one does.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/api/message_api.h"
#include "data/models/message.h"

namespace talvek::test {

struct LoadShape {
    int chats = 200;
    int messagesPerChat = 600;
    // Must be above zero: the constructor steps down by it and would never finish otherwise.
    int pageSize = 200;
    qint64 meId = 1;
    // Time of the last message of chat 0; all other times count back from it.
    qint64 newestMs = 1'765'800'000'000LL;
};

inline qint64 loadPeerId(int chat) {
    // Peers start at 1000, so meId has to stay outside the range the chats use.
    return 1000 + chat;
}

inline QString loadPeerTarget(int chat) {
    return QString::number(loadPeerId(chat));
}

// Message k (0 = oldest) of chat `chat`, as the service sends it.
inline QJsonObject loadMessageJson(const LoadShape& shape, int chat, int k) {
    // Ids run on from chat to chat without gaps: with 600 messages each, chat 0 has 1 to 600 and
    // chat 1 starts at 601. The page keys in LoadHistoryApi rely on this formula.
    const qint64 id = qint64(chat) * shape.messagesPerChat + k + 1;
    const bool fromPeer = k % 2 == 0;
    const qint64 peer = loadPeerId(chat);
    const qint64 from = fromPeer ? peer : shape.meId;
    const qint64 to = fromPeer ? shape.meId : peer;
    // Messages are a minute apart, and each chat ends a minute before the previous one: the newest
    // of chat 2 is at newestMs - 120000. Sorted by last message, the chats therefore come in index
    // order.
    const qint64 at =
        shape.newestMs - qint64(chat) * 60'000 - qint64(shape.messagesPerChat - 1 - k) * 60'000;
    const QString peerName = QStringLiteral("好友 %1").arg(chat);
    const QString senderName = fromPeer ? peerName : QStringLiteral("压测账号");
    const QJsonValue senderAvatar =
        fromPeer ? QJsonValue(QStringLiteral("/uploads/avatars/%1.png").arg(peer)) : QJsonValue();
    QString content = QStringLiteral("第 %1 条消息，来自会话 %2").arg(k + 1).arg(chat);
    QString type = QStringLiteral("text");
    QJsonValue mediaUrl, thumbnailUrl, replyToId, replySnapshot, clientMessageId;
    // These indexes (3, 13, 23, ...) are odd, so pictures are always own messages. The test comes
    // before the one for replies: 33 fits both and becomes a picture.
    if (k % 10 == 3) {
        type = QStringLiteral("image");
        content.clear();
        // Eight hex digits worked out from the id, padded with zeros; id 4 gives "78dde6c6".
        const QString name =
            QStringLiteral("%1").arg(id * 2654435761ULL % 0xffffffffULL, 8, 16, QLatin1Char('0'));
        mediaUrl = QStringLiteral("/uploads/2026/12/%1.jpg").arg(name);
        thumbnailUrl = QStringLiteral("/uploads/2026/12/%1_thumb.jpg").arg(name);
    } else if (k % 13 == 7 && k > 0) {
        // A reply quotes the message just before it. Senders alternate, so the quoted sender is
        // the other side, and the quoted text carries number k because texts count from 1.
        replyToId = QString::number(id - 1);
        replySnapshot =
            QJsonObject{{"senderId", fromPeer ? shape.meId : peer},
                        {"senderName", fromPeer ? QStringLiteral("压测账号") : peerName},
                        {"content", QStringLiteral("第 %1 条消息，来自会话 %2").arg(k).arg(chat)},
                        {"messageType", "text"}};
    }
    // Every other own message (k = 1, 5, 9, ...) has a client identifier; the rest keep null, so
    // both forms occur. The last three digits are k % 1000.
    if (!fromPeer && k % 4 == 1) {
        clientMessageId = QStringLiteral("c%1").arg(at * 1000 + k % 1000);
    }
    return QJsonObject{
        {"id", QString::number(id)},
        {"clientMessageId", clientMessageId},
        {"chatType", "private"},
        {"senderId", from},
        {"receiverId", to},
        {"groupId", QJsonValue()},
        {"content", content},
        {"messageType", type},
        {"mediaUrl", mediaUrl},
        {"thumbnailUrl", thumbnailUrl},
        {"replyToId", replyToId},
        {"replySnapshot", replySnapshot},
        {"createdAt", QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs)},
        {"status", "delivered"},
        {"isRead", true},
        {"isRevoked", false},
        {"revokedAt", QJsonValue()},
        {"senderName", senderName},
        {"senderNickname", senderName},
        {"senderAvatar", senderAvatar},
        {"sender", QJsonObject{{"id", from},
                               {"nickname", senderName},
                               {"avatar", senderAvatar},
                               {"talvekId", fromPeer ? QStringLiteral("lp%1").arg(chat)
                                                     : QStringLiteral("load")}}},
    };
}

// Answers history requests from prepared page bodies, newest first, and
// decodes them as the service client does: parse the body, then each record.
class LoadHistoryApi final : public MessageApi {
public:
    explicit LoadHistoryApi(const LoadShape& shape) : MessageApi(nullptr), _shape(shape) {
        for (int chat = 0; chat < shape.chats; ++chat) {
            const QString target = loadPeerTarget(chat);
            for (int end = shape.messagesPerChat; end > 0; end -= shape.pageSize) {
                QJsonArray page;
                for (int k = end - 1; k >= std::max(0, end - shape.pageSize); --k) {
                    page.append(loadMessageJson(shape, chat, k));
                }
                // The key is the id of the oldest record on the page before, which a client sends
                // to get older ones. For chat 0 with the default shape the keys are "1000/" (ids
                // 600 to 401), "1000/401" (400 to 201) and "1000/201" (200 to 1).
                const QString lastId =
                    end == shape.messagesPerChat
                        ? QString()
                        : QString::number(qint64(chat) * shape.messagesPerChat + end + 1);
                _pages.insert(target + u'/' + lastId, QJsonDocument(page).toJson());
            }
        }
    }

    QCoro::Task<QList<Message>> history(QString targetId, std::optional<QString> user, bool,
                                        std::optional<QString> lastId, int) override {
        // No last id and an empty one both give the newest page. An id that is not a page
        // boundary, or the oldest id of all, finds no body and yields an empty list. The requested
        // count is ignored, so callers should ask for shape.pageSize.
        const QByteArray body = _pages.value(targetId + u'/' + lastId.value_or(QString()));
        QList<Message> out;
        const QJsonArray records = QJsonDocument::fromJson(body).array();
        out.reserve(records.size());
        for (const QJsonValue& v : records) out.append(Message::fromJson(v.toObject(), user));
        co_return out;
    }

    // Total size of the prepared bodies, including the whitespace of Qt's default indented JSON.
    qsizetype pageBytes() const {
        qsizetype n = 0;
        for (const QByteArray& b : _pages) n += b.size();
        return n;
    }

private:
    LoadShape _shape;
    QHash<QString, QByteArray> _pages;
};

}  // namespace talvek::test

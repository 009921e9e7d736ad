#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/api/widget_guard.h"
#include "data/models/conversation.h"
#include "data/models/message.h"

namespace talvek {

class ApiClient;
class Clock;

// Bytes sent so far and bytes in total, while an upload runs.
using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

// An upload the service answered without a file address. Not a service
// error: it carries no code.
class UploadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's message and conversation calls. Keeps no state; failures are
// the HTTP client's ApiException. Calls are virtual so that controllers can be
// driven by a scripted stand-in.
class MessageApi {
public:
    // `clock` makes client message identifiers when a send names none.
    explicit MessageApi(std::shared_ptr<ApiClient> client, const Clock* clock = nullptr);
    virtual ~MessageApi();
    MessageApi(const MessageApi&) = delete;
    MessageApi& operator=(const MessageApi&) = delete;

    // The newest `limit` messages, or those older than `lastId`.
    virtual QCoro::Task<QList<Message>> history(QString targetId,
                                                std::optional<QString> currentUserId, bool isGroup,
                                                std::optional<QString> lastId = {}, int limit = 30);

    struct SendOptions {
        QString type = QStringLiteral("text");
        std::optional<QString> clientMessageId;
        std::optional<QString> replyToId;
        std::optional<QJsonObject> replySnapshot;
        std::optional<QString> mediaUrl;
        std::optional<QString> thumbnailUrl;
    };
    // The stored message, or none when the reply holds no object.
    virtual QCoro::Task<std::optional<Message>> send(QString content,
                                                     std::optional<QString> currentUserId,
                                                     bool isGroup, QString targetId,
                                                     SendOptions options);
    QCoro::Task<std::optional<Message>> send(QString content, std::optional<QString> currentUserId,
                                             bool isGroup, QString targetId);

    // Stores a file; yields its URL or path. A malformed MIME type fails
    // before anything is sent (std::invalid_argument); a reply without an
    // address fails with UploadError.
    virtual QCoro::Task<QString> upload(QByteArray bytes, QString fileName, QString mimeType,
                                        UploadProgress onProgress = {});

    virtual QCoro::Task<> revoke(QString messageId);
    virtual QCoro::Task<> clear(QString targetId, bool isGroup);

    virtual QCoro::Task<QList<Conversation>> conversations();
    virtual QCoro::Task<> deleteConversation(QString conversationId);
    virtual QCoro::Task<> muteConversation(QString conversationId, bool muted);
    virtual QCoro::Task<> pinConversation(QString conversationId, bool pinned);
    virtual QCoro::Task<> markConversationRead(QString conversationId);
    virtual QCoro::Task<> markUnread(QString conversationId);

    virtual QCoro::Task<QList<Message>> searchInConversation(QString targetId,
                                                             std::optional<QString> currentUserId,
                                                             bool isGroup, QString keyword);

    // A list reply: an array, or the array under "list", "items", "records"
    // or "data"; anything else is empty. Elements that are no objects become
    // empty objects.
    static QList<QJsonObject> listOf(const QJsonValue& value);
    static QJsonObject objectOf(const QJsonValue& value);
    // "group" or "private".
    static QString chatType(bool isGroup);
    // Whether `mimeType` parses as type "/" subtype with optional parameters.
    static bool isValidMediaType(const QString& mimeType);

private:
    std::shared_ptr<ApiClient> _client;
    const Clock* _clock;
};

}  // namespace talvek

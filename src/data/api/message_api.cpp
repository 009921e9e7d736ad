/*
 * Carries out the message, upload and conversation calls over the shared ApiClient. Message calls
 * name their chat by a target id plus a chat type, whereas conversation calls put a conversation
 * id in the path. List replies pass through listOf and single ones through objectOf before the
 * models read them, so an odd shape yields an empty list or object. Exceptions from the client
 * reach the awaiting caller. The clock is used only to make message ids.
 */
#include "data/api/message_api.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "core/async/clock.h"
#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "data/models/json_keys.h"

namespace talvek {

// A null clock selects the system one. The pointer is not owned, so a clock passed in must outlive
// this object.
MessageApi::MessageApi(std::shared_ptr<ApiClient> client, const Clock* clock)
    : _client(std::move(client)), _clock(clock ? clock : &Clock::system()) {}

MessageApi::~MessageApi() = default;

QString MessageApi::chatType(bool isGroup) {
    return isGroup ? QStringLiteral("group") : QStringLiteral("private");
}

// Takes a bare list or the first list found under the wrapper keys, in that order. Entries that
// are not objects become empty ones and are not dropped, so the result is as long as the list
// received.
QList<QJsonObject> MessageApi::listOf(const QJsonValue& value) {
    QJsonArray array;
    if (value.isArray()) {
        array = value.toArray();
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (const char* key : {"list", "items", "records", "data"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isArray()) {
                array = v.toArray();
                break;
            }
        }
    }
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue v : array) out.append(objectOf(v));
    return out;
}

QJsonObject MessageApi::objectOf(const QJsonValue& value) {
    return value.isObject() ? value.toObject() : QJsonObject{};
}

bool MessageApi::isValidMediaType(const QString& mimeType) {
    // token "/" token *( ";" token "=" ( token / quoted-string ) )
    static const QRegularExpression shape(QStringLiteral(
        R"(^\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+\s*)"
        R"((;\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+=([!#$%&'*+.^_`|~0-9A-Za-z-]+|"([^"\\]|\\.)*")\s*)*$)"));
    // The anchors make the whole text match. "text/plain; charset=utf-8" passes; "image" fails for
    // want of a subtype, and "image/png;" fails because a semicolon must be followed by a name and
    // a value. Blanks around the text are accepted, which is why upload trims it afterwards.
    return shape.match(mimeType).hasMatch();
}

QCoro::Task<QList<Message>> MessageApi::history(QString targetId,
                                                std::optional<QString> currentUserId, bool isGroup,
                                                std::optional<QString> lastId, int limit) {
    QList<QPair<QString, QString>> query{
        {QStringLiteral("targetId"), targetId},
        {QStringLiteral("chatType"), chatType(isGroup)},
        {QStringLiteral("limit"), QString::number(limit)},
    };
    // A missing or empty lastId leaves the parameter out altogether, so the request carries no
    // starting point.
    if (lastId && !lastId->isEmpty()) query.append({QStringLiteral("lastId"), *lastId});
    const QJsonValue data = co_await _client->get(ApiEndpoints::messages, query);
    QList<Message> out;
    for (const QJsonObject& o : listOf(data)) out.append(Message::fromJson(o, currentUserId));
    co_return out;
}

QCoro::Task<std::optional<Message>> MessageApi::send(QString content,
                                                     std::optional<QString> currentUserId,
                                                     bool isGroup, QString targetId) {
    // This overload is not a coroutine itself: it moves its arguments into the other one and hands
    // back that task.
    return send(std::move(content), std::move(currentUserId), isGroup, std::move(targetId),
                SendOptions{});
}

QCoro::Task<std::optional<Message>> MessageApi::send(QString content,
                                                     std::optional<QString> currentUserId,
                                                     bool isGroup, QString targetId,
                                                     SendOptions options) {
    // The chat type also decides the key for the target: "groupId" for a group, "receiverId" for a
    // person. The caller's clientMessageId is used when there is one. To send the same message
    // again under the same id, the caller must pass that id, because otherwise one is generated on
    // each call.
    QJsonObject body{
        {QStringLiteral("chatType"), chatType(isGroup)},
        {isGroup ? QStringLiteral("groupId") : QStringLiteral("receiverId"), targetId},
        {QStringLiteral("content"), content},
        {QStringLiteral("messageType"), options.type},
        {QStringLiteral("clientMessageId"),
         options.clientMessageId.value_or(newClientMessageId(*_clock))},
    };
    // Optional fields appear in the body only when set. An optional holding an empty text counts
    // as set and is sent as "".
    if (options.replyToId) body.insert(QStringLiteral("replyToId"), *options.replyToId);
    if (options.replySnapshot) body.insert(QStringLiteral("replySnapshot"), *options.replySnapshot);
    if (options.mediaUrl) body.insert(QStringLiteral("mediaUrl"), *options.mediaUrl);
    if (options.thumbnailUrl) body.insert(QStringLiteral("thumbnailUrl"), *options.thumbnailUrl);
    const QJsonValue payload(body);
    const QJsonValue data = co_await _client->post(ApiEndpoints::messages, payload);
    // Nothing here means the request went through but the reply held no message object; a failed
    // request raises an exception instead.
    if (!data.isObject()) co_return std::nullopt;
    co_return Message::fromJson(objectOf(data), currentUserId);
}

QCoro::Task<QString> MessageApi::upload(QByteArray bytes, QString fileName, QString mimeType,
                                        UploadProgress onProgress) {
    // Checked before the request so that a malformed type never reaches the multipart header. The
    // exception is kept in the task and comes out when the caller awaits it.
    if (!isValidMediaType(mimeType)) {
        throw std::invalid_argument("invalid media type: " + mimeType.toStdString());
    }
    MultipartFile file;
    file.bytes = bytes;
    file.fileName = fileName;
    file.mediaType = mimeType.trimmed();
    ProgressCallback progress;
    // The wrapper is made only for a callback that is set. Otherwise progress would look usable
    // and then call an empty function.
    if (onProgress) progress = [onProgress](qint64 sent, qint64 total) { onProgress(sent, total); };
    const QJsonValue data = co_await _client->postMultipart(ApiEndpoints::upload, file, progress);
    const auto url = json_keys::firstText(objectOf(data), {"url", "path"});
    // An upload without a returned address is useless to the caller, so it counts as a failure
    // even though the request succeeded. Callers can therefore rely on the result not being empty.
    if (!url || url->isEmpty()) {
        throw UploadError(QStringLiteral("上传失败：服务器未返回文件地址").toStdString());
    }
    co_return *url;
}

QCoro::Task<> MessageApi::revoke(QString messageId) {
    const QString path = ApiEndpoints::messageRevoke(messageId);
    co_await _client->del(path);
}

QCoro::Task<> MessageApi::clear(QString targetId, bool isGroup) {
    // The chat type has to go with the id because targetId may name either a user or a group.
    const QJsonValue body(QJsonObject{
        {QStringLiteral("targetId"), targetId},
        {QStringLiteral("chatType"), chatType(isGroup)},
    });
    co_await _client->post(ApiEndpoints::messagesClear, body);
}

QCoro::Task<QList<Conversation>> MessageApi::conversations() {
    const QJsonValue data = co_await _client->get(ApiEndpoints::conversations);
    QList<Conversation> out;
    for (const QJsonObject& o : listOf(data)) out.append(Conversation::fromJson(o));
    co_return out;
}

QCoro::Task<> MessageApi::deleteConversation(QString conversationId) {
    const QString path = ApiEndpoints::conversationById(conversationId);
    co_await _client->del(path);
}

QCoro::Task<> MessageApi::muteConversation(QString conversationId, bool muted) {
    const QString path = ApiEndpoints::conversationMute(conversationId);
    // The wanted state is sent, not a toggle, so repeating the call with the same value asks for
    // the same result. pinConversation works the same way.
    const QJsonValue body(QJsonObject{{QStringLiteral("isMuted"), muted}});
    co_await _client->put(path, body);
}

QCoro::Task<> MessageApi::pinConversation(QString conversationId, bool pinned) {
    const QString path = ApiEndpoints::conversationPin(conversationId);
    const QJsonValue body(QJsonObject{{QStringLiteral("isPinned"), pinned}});
    co_await _client->put(path, body);
}

QCoro::Task<> MessageApi::markConversationRead(QString conversationId) {
    const QString path = ApiEndpoints::conversationRead(conversationId);
    // There is no body: read and unread are separate paths, so the path alone says which state is
    // wanted.
    co_await _client->put(path);
}

QCoro::Task<> MessageApi::markUnread(QString conversationId) {
    const QString path = ApiEndpoints::conversationUnread(conversationId);
    co_await _client->put(path);
}

QCoro::Task<QList<Message>> MessageApi::searchInConversation(QString targetId,
                                                             std::optional<QString> currentUserId,
                                                             bool isGroup, QString keyword) {
    // Asks for up to 100 matches in a single request. Unlike history there is no lastId, so
    // callers cannot page on to further matches.
    const QList<QPair<QString, QString>> query{
        {QStringLiteral("targetId"), targetId},
        {QStringLiteral("chatType"), chatType(isGroup)},
        {QStringLiteral("keyword"), keyword},
        {QStringLiteral("limit"), QStringLiteral("100")},
    };
    const QJsonValue data = co_await _client->get(ApiEndpoints::messagesSearch, query);
    QList<Message> out;
    for (const QJsonObject& o : listOf(data)) out.append(Message::fromJson(o, currentUserId));
    co_return out;
}

}  // namespace talvek

/*
 * Builds what a send needs around the request itself: the local message to show at once, the JSON
 * form of the quote, and the code and reason to show when the send fails. The functions share no
 * state. The client identifier ties the steps together: it is stored in the local copy, where the
 * message list looks for it to settle, fail or update that copy.
 */
#include "features/chat/outgoing_message.h"

#include <QRegularExpression>

#include "core/network/api_exception.h"
#include "core/utils/json_readers.h"

namespace talvek {

Message optimisticCopy(const OutgoingMessage& outgoing) {
    Message copy;
    // The temporary identifier derives from the client identifier, and it marks the copy as not
    // stored, which failCopy requires before it marks a copy failed.
    copy.id = temporaryMessageId(outgoing.clientMessageId);
    copy.senderId = outgoing.senderId.value_or(QStringLiteral("me"));
    copy.content = outgoing.content;
    copy.type = outgoing.type;
    copy.receiverId = outgoing.chat.targetId;
    copy.setCreatedAt(outgoing.createdAt);
    copy.isMine = true;
    if (outgoing.reply.replyToId) copy.setReplyToId(*outgoing.reply.replyToId);
    if (outgoing.reply.replySenderName) copy.setReplySenderName(*outgoing.reply.replySenderName);
    if (outgoing.reply.replyContent) copy.setReplyContent(*outgoing.reply.replyContent);
    copy.sendStatus = SendStatus::sending;
    copy.setClientMessageId(outgoing.clientMessageId);
    if (outgoing.type == MessageType::image || outgoing.type == MessageType::video) {
        if (outgoing.localBytes) copy.setLocalBytes(*outgoing.localBytes);
        copy.setUploadProgress(0.0);
    }
    return copy;
}

std::optional<QJsonObject> replySnapshot(const ReplyInfo& reply) {
    // The quoted message's identifier decides whether there is a quote: without it, even a given
    // name or text is dropped.
    if (!reply.replyToId) return std::nullopt;
    QJsonObject s;
    if (reply.replySenderId) {
        bool isNumber = false;
        const qint64 n = reply.replySenderId->toLongLong(&isNumber);
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
        // "42" goes as the number 42, but "+42", which toLongLong also accepts, stays text, as do
        // digits too large for 64 bits.
        if (isNumber && decimal.match(*reply.replySenderId).hasMatch()) {
            s.insert(QStringLiteral("senderId"), n);
        } else {
            s.insert(QStringLiteral("senderId"), *reply.replySenderId);
        }
    }
    if (reply.replySenderName) s.insert(QStringLiteral("senderName"), *reply.replySenderName);
    s.insert(QStringLiteral("content"), reply.replyContent.value_or(QString()));
    s.insert(QStringLiteral("messageType"),
             messageTypeToWire(messageTypeFromString(reply.replyMessageType.value_or(QString()))));
    return s;
}

std::pair<std::optional<QString>, std::optional<QString>> sendFailureInfo(
    std::exception_ptr error) {
    // Rethrowing lets the catch clauses pick by type; `error` must hold an exception, as
    // rethrowing a null pointer is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        std::optional<QString> code;
        if (e.data() && e.data()->isObject()) {
            const QJsonValue c = e.data()->toObject().value(QLatin1String("code"));
            if (!c.isNull() && !c.isUndefined()) {
                code = c.isString() ? c.toString() : asText(c);
            }
        }
        return {code, e.message()};
    } catch (...) {
        // Any other failure carries no code or reason of the service.
        return {std::nullopt, std::nullopt};
    }
}

}  // namespace talvek

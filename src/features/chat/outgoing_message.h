#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

#include "data/models/message.h"
#include "features/chat/chat_key.h"

namespace talvek {

// What a reply quotes, as the view hands it over.
struct ReplyInfo {
    std::optional<QString> replyContent;
    std::optional<QString> replySenderId;
    std::optional<QString> replySenderName;
    std::optional<QString> replyToId;
    std::optional<QString> replyMessageType;
};

// A message on its way out: what the local copy shows until the service
// answers.
struct OutgoingMessage {
    ChatKey chat;
    QString clientMessageId;
    std::optional<QString> senderId;  // the signed-in user
    MessageType type = MessageType::text;
    QString content;
    QDateTime createdAt;
    ReplyInfo reply;
    std::optional<QByteArray> localBytes;  // a picture shown before its upload ends
};

// The local copy shown at once: a temporary identifier, "sending", mine.
// A media copy starts its upload progress at zero.
Message optimisticCopy(const OutgoingMessage& outgoing);

// The quoted message as the service stores it beside a reply; none without
// a quote. A decimal sender identifier goes as a number.
std::optional<QJsonObject> replySnapshot(const ReplyInfo& reply);

// The failure code and reason of a failed send: from an ApiException, the
// `code` of its data object and its message; nothing from other errors.
std::pair<std::optional<QString>, std::optional<QString>> sendFailureInfo(std::exception_ptr error);

}  // namespace talvek

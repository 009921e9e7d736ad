#include "features/chat/views/message_actions.h"

#include "features/chat/views/chat_message_model.h"

namespace talvek {

std::optional<QString> imageAddressOf(const Message& message) {
    if (message.type != MessageType::image && message.type != MessageType::sticker) {
        return std::nullopt;
    }
    auto url = message.mediaFullUrl();
    if (!url || url->isEmpty()) return std::nullopt;
    return url;
}

QString revokeFailureText(const QString& errorText) {
    const bool limit =
        errorText.contains(QStringLiteral("时限")) || errorText.contains(QStringLiteral("400"));
    return QStringLiteral("撤回失败：") +
           (limit ? QStringLiteral("超过 2 分钟撤回时限") : QStringLiteral("网络异常"));
}

ForwardPlan planForward(const QList<Message>& messages) {
    ForwardPlan plan;
    for (const Message& m : messages) {
        if (!m.isRevoked) plan.toSend.append(m);
    }
    if (!messages.isEmpty()) plan.preview = previewOf(messages.last());
    return plan;
}

MessageApi::SendOptions forwardOptions(const Message& message) {
    MessageApi::SendOptions options;
    options.type = wireTypeOf(message.type);
    // An empty address is no address: the request leaves the key out.
    if (!message.mediaUrl().isEmpty()) options.mediaUrl = message.mediaUrl();
    if (!message.thumbnailUrl().isEmpty()) options.thumbnailUrl = message.thumbnailUrl();
    return options;
}

}  // namespace talvek

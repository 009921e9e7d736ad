/*
 * Finds the address a message's picture can be fetched from and words the toast after a refused
 * withdrawal, each from its argument alone.
 */
#include "features/chat/views/message_actions.h"

namespace talvek {

std::optional<QString> imageAddressOf(const Message& message) {
    if (message.type != MessageType::image && message.type != MessageType::sticker) {
        return std::nullopt;
    }
    auto url = message.mediaFullUrl();
    // An empty address counts as none, so callers test only the optional.
    if (!url || url->isEmpty()) return std::nullopt;
    return url;
}

QString revokeFailureText(const QString& errorText) {
    const bool limit =
        errorText.contains(QStringLiteral("时限")) || errorText.contains(QStringLiteral("400"));
    return QStringLiteral("撤回失败：") +
           (limit ? QStringLiteral("超过 2 分钟撤回时限") : QStringLiteral("网络异常"));
}

}  // namespace talvek

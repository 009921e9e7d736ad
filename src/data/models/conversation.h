#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace talvek {

// One entry of the conversation list: a one-to-one or a group chat.
struct Conversation {
    QString id;
    QString targetId;
    std::optional<QString> talvekId;
    std::optional<QString> title;
    std::optional<QString> avatar;
    std::optional<QString> lastMessage;
    // Who wrote the last message and whether it was withdrawn, so that a
    // group's preview can name its sender; its identifier, to know when a
    // withdrawal is about it. Empty when not known.
    QString lastMessageId;
    QString lastSenderId;
    QString lastSenderName;  // the name the service gave with it
    bool lastRevoked = false;
    qint64 unreadCount = 0;
    std::optional<QDateTime> updatedAt;
    bool isGroup = false;
    bool isPinned = false;
    bool isMuted = false;

    static Conversation fromJson(const QJsonObject& json);

    // Fields copyWith may replace; a field left empty keeps its value.
    struct Changes {
        std::optional<QString> title;
        std::optional<QString> lastMessage;
        std::optional<QString> lastMessageId;
        std::optional<QString> lastSenderId;
        std::optional<QString> lastSenderName;
        std::optional<bool> lastRevoked;
        std::optional<qint64> unreadCount;
        std::optional<QDateTime> updatedAt;
        std::optional<bool> isPinned;
        std::optional<bool> isMuted;
    };
    Conversation copyWith(const Changes& changes) const;

    // Integers as they are, decimal texts parsed; anything else 0.
    static qint64 intOf(const QJsonValue& value);
    static std::optional<QDateTime> dateOf(const QJsonValue& value);

    bool operator==(const Conversation&) const = default;
};

// The identifier given to a conversation opened from outside the list:
// "private_" + peer id or "group_" + group id.
QString conversationKey(bool isGroup, const QString& targetId);

}  // namespace talvek

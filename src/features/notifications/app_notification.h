#pragma once

#include <QString>

#include <optional>

namespace talvek {

// One notification about new messages in a conversation.
struct AppNotification {
    QString id;              // "n" + sequence + "_" + microseconds since the epoch
    QString conversationId;  // the listed conversation's id; empty when none was found
    QString targetId;        // the peer's or the group's identifier
    bool isGroup = false;
    QString title;
    QString body;
    std::optional<QString> avatar;

    bool operator==(const AppNotification&) const = default;
};

}  // namespace talvek

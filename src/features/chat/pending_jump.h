#pragma once

#include <QString>

#include <optional>

#include "data/models/message.h"

namespace talvek {

// A request to scroll an opening chat to one message (written by the search,
// consumed by the chat view of the same chat).
struct PendingJump {
    bool isGroup = false;
    // The message as the search found it, used when it must be loaded.
    std::optional<Message> message;
    QString messageId;
    QString targetId;

    bool operator==(const PendingJump&) const = default;
};

}  // namespace talvek

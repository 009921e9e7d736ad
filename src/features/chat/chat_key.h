#pragma once

#include <QString>

namespace talvek {

// A chat's identity: the key of the chat controller family.
struct ChatKey {
    bool isGroup = false;
    QString targetId;
    bool operator==(const ChatKey&) const = default;
};

}  // namespace talvek

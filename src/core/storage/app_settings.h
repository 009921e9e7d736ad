#pragma once

#include <optional>

namespace talvek {

// The settings of this machine and instance slot: notifications and the send
// key. They outlive a sign-out; every one starts on.
struct AppSettings {
    bool notify = true;         // new messages raise desktop notifications
    bool notifyDetail = true;   // notifications show the sender and the text
    bool notifySound = true;    // notifications play the chime
    bool sendWithEnter = true;  // Enter sends; off: Ctrl+Enter sends, Enter breaks the line

    struct Changes {
        std::optional<bool> notify;
        std::optional<bool> notifyDetail;
        std::optional<bool> notifySound;
        std::optional<bool> sendWithEnter;
    };
    // A copy with the given fields changed; a field not given keeps its value.
    AppSettings copyWith(const Changes& changes) const {
        AppSettings next = *this;
        if (changes.notify) next.notify = *changes.notify;
        if (changes.notifyDetail) next.notifyDetail = *changes.notifyDetail;
        if (changes.notifySound) next.notifySound = *changes.notifySound;
        if (changes.sendWithEnter) next.sendWithEnter = *changes.sendWithEnter;
        return next;
    }

    bool operator==(const AppSettings&) const = default;
};

}  // namespace talvek

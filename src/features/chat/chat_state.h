#pragma once

#include <QList>

#include <optional>

#include "data/models/message.h"

namespace talvek {

// The messages of one chat, oldest first, and its paging flags.
struct ChatState {
    QList<Message> messages;
    bool loading = true;       // the first history page is on its way
    bool loadingMore = false;  // an older page asked for by scrolling is on its way
    bool hasMore = true;       // older messages may exist on the service

    struct Changes {
        std::optional<QList<Message>> messages;
        std::optional<bool> loading;
        std::optional<bool> loadingMore;
        std::optional<bool> hasMore;
    };
    ChatState copyWith(Changes changes) const {
        ChatState s = *this;
        if (changes.messages) s.messages = std::move(*changes.messages);
        if (changes.loading) s.loading = *changes.loading;
        if (changes.loadingMore) s.loadingMore = *changes.loadingMore;
        if (changes.hasMore) s.hasMore = *changes.hasMore;
        return s;
    }
    // No equality on purpose: comparing hundreds of messages on every change
    // would cost more than publishing.
};

}  // namespace talvek

#pragma once

// What the end-to-end tests look up in a signed-in window: a conversation's
// row in the list and a message shown in the open chat.

#include <QString>

#include <functional>

#include "data/models/conversation.h"
#include "data/models/message.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/conversations/views/conversation_list_model.h"
#include "features/conversations/views/conversation_list_pane.h"

namespace talvek::test {

// The first listed conversation that `matches`, or -1 (also without a list).
inline int listRowWhere(const ConversationListPane* list,
                        const std::function<bool(const Conversation&)>& matches) {
    if (!list) return -1;
    const ConversationListModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (matches(model->at(i))) return i;
    }
    return -1;
}

// The message with `content` in the chat on screen, or null.
inline const Message* shownMessage(const ChatView* chat, const QString& content) {
    if (!chat) return nullptr;
    const ChatMessageModel* model = chat->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const Message* m = model->messageAt(row);
        if (m && m->content == content) return m;
    }
    return nullptr;
}

}  // namespace talvek::test

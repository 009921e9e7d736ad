#pragma once

#include <QString>

#include "data/models/conversation.h"
#include "features/chat/sender_directory.h"

namespace talvek {

// The last-message line of a conversation's tile. In a group another's
// message names its sender ("Alice：第三条") and a withdrawal who withdrew
// it ("Alice撤回了一条消息"), by the name this user knows them by. The
// user's own messages, one-to-one chats and a sender nobody can name show
// the message alone, as a messenger's list usually does.
QString conversationPreview(const Conversation& c, const QString& myId,
                            const SenderDirectory& senders);

}  // namespace talvek

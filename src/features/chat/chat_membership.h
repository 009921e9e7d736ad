#pragma once

#include <QString>

#include <optional>

#include "data/models/message.h"

namespace talvek {

// Whether a real-time message belongs to the chat (isGroup, targetId).
// A one-to-one chat takes no group message (by the payload's own markers;
// without markers, a message of the peer must be addressed to the signed-in
// user), and a group chat takes only messages addressed to the group.
bool messageBelongsToChat(const Message& message, PayloadChatKind kind, bool isGroup,
                          const QString& targetId, const std::optional<QString>& currentUserId);

}  // namespace talvek

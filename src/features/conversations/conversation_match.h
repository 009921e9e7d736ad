#pragma once

#include <QString>

#include <optional>

#include "data/models/conversation.h"
#include "data/models/message.h"

namespace talvek {

// Whether an incoming message (not the user's own) belongs to conversation
// `c`: `kind` is what the payload says of its chat, `me` the signed-in user.
// Each conversation matches by its own kind, so a group message written by a
// friend does not count in the one-to-one conversation with that friend.
bool messageBelongsTo(const Conversation& c, const Message& m, PayloadChatKind kind,
                      const std::optional<QString>& me);

}  // namespace talvek

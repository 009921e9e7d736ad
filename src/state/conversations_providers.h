#pragma once

// Providers of the message calls and of the signed-in account's conversation
// list.

#include <QPointer>

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/graph/graph.h"
#include "features/conversations/conversations_controller.h"

namespace talvek {

class MessageApi;

// The message and conversation calls.
extern const ValueProvider<std::shared_ptr<MessageApi>> messageApiProvider;
// The conversation list of the signed-in account.
extern const ControllerProvider<ConversationsController> conversationsProvider;

// Reloads the conversation list as it stands, keeping what it shows
// meanwhile (quietly when `quiet`): the follow-up of a change that opened
// or dropped a conversation. A list not made yet (or dropped at sign-out)
// loads fresh when first used, so none is made here.
QCoro::Task<> reloadConversations(QPointer<Graph> graph, bool quiet);

}  // namespace talvek

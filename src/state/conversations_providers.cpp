#include "state/conversations_providers.h"

#include <QPointer>

#include "data/api/friend_api.h"
#include "data/api/message_api.h"
#include "state/contacts_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

const ValueProvider<std::shared_ptr<MessageApi>> messageApiProvider(
    "messageApiProvider", [](Ref& ref) {
        return std::make_shared<MessageApi>(ref.watch(apiClientProvider), ref.read(clockProvider));
    });

const ControllerProvider<ConversationsController> conversationsProvider(
    "conversationsProvider", [](Ref& ref) {
        ConversationsController::Deps deps;
        deps.api = ref.read(messageApiProvider);
        deps.link = ref.read(messageLinkProvider);
        deps.clock = ref.read(clockProvider);
        deps.currentUserId = ref.read(currentUserIdProvider);
        // A list load may finish after the graph is gone (a test closing a
        // window, the end of the program): then nothing is open.
        QPointer<Graph> graph = &ref.graph();
        deps.selectedConversation = [graph]() -> std::optional<Conversation> {
            if (!graph) return std::nullopt;
            return graph->read(selectedConversationProvider);
        };
        std::shared_ptr<FriendApi> friends = ref.read(friendApiProvider);
        deps.setRemark = [friends](QString friendId, QString remark) {
            return friends->setRemark(std::move(friendId), std::move(remark));
        };
        return new ConversationsController(std::move(deps));
    });

}  // namespace talvek

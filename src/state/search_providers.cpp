/*
 * Holds the search text and builds the controller that looks for it in the messages. The
 * controller reaches the message API, the conversation list and the deletion records through
 * functions, so it needs to know neither the graph nor the preference store.
 */
#include "state/search_providers.h"

#include "data/api/message_api.h"
#include "state/conversations_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

const SettableProvider<QString> conversationSearchProvider("conversationSearchProvider", QString());

const ControllerProvider<MessageSearchController> messageSearchProvider(
    "messageSearchProvider", [](Ref& ref) {
        MessageSearchController::Deps deps;
        std::shared_ptr<MessageApi> api = ref.read(messageApiProvider);
        // Captures the shared pointer, which keeps the API alive for as long as the controller
        // holds this function.
        deps.search = [api](QString targetId, std::optional<QString> myId, bool isGroup,
                            QString keyword) {
            return api->searchInConversation(std::move(targetId), std::move(myId), isGroup,
                                             std::move(keyword));
        };
        deps.clock = ref.read(clockProvider);
        deps.currentUserId = ref.read(currentUserIdProvider);
        Graph* graph = &ref.graph();
        // Reads the list at each call, so a search sees the conversations of that moment. While
        // the list has no value the result is empty, not an error.
        deps.conversations = [graph] {
            QList<Conversation> out;
            const auto state = graph->read(conversationsProvider);
            if (const ConversationList* list = state.valueOrNull()) {
                out.reserve(list->size());
                for (const Conversation& c : *list) out.append(c);
            }
            return out;
        };
        // What the user deleted from a chat is no hit either.
        auto prefs = ref.read(preferenceStoreProvider);
        // Builds the record afresh for the conversation asked about. The key carries the group
        // flag beside the target id, so a group and a person with the same id stay apart. The
        // account reader is copied here, before deps is moved from below.
        deps.deletedIn = [prefs, account = deps.currentUserId](const Conversation& c) {
            return DeletedMessages(prefs, account, ChatKey{c.isGroup, c.targetId});
        };
        return new MessageSearchController(std::move(deps));
    });

}  // namespace talvek

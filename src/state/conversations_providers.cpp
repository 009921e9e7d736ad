#include "state/conversations_providers.h"

#include <QPointer>

#include "data/api/friend_api.h"
#include "data/api/message_api.h"
#include "features/chat/deleted_messages.h"
#include "state/contacts_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

namespace {

QSet<QString> groupTargetsOf(const ConversationList& list) {
    QSet<QString> ids;
    for (const Conversation& c : list) {
        if (c.isGroup) ids.insert(c.targetId);
    }
    return ids;
}

// The service lists the conversation of every group the user is in: when a
// list no longer holds the group whose chat is open, the user has left it
// or was removed, and the chat closes. Only a change of who is listed is
// looked at, so a message moving one row costs nothing here.
void closeChatsOfGroupsGone(Graph* graph, ConversationsController* controller) {
    struct Seen {
        quint64 membership = 0;
        std::optional<QSet<QString>> groups;
    };
    auto seen = std::make_shared<Seen>();
    QObject::connect(controller, &ControllerBase::changed, controller, [graph, controller, seen] {
        const auto& state = controller->state();
        if (!state.isData()) return;
        const ConversationList& list = *state.valueOrNull();
        if (seen->groups && list.membership() == seen->membership) return;
        seen->membership = list.membership();
        QSet<QString> groups = groupTargetsOf(list);
        if (seen->groups) closeChatOfGoneGroup(*graph, *seen->groups, groups);
        seen->groups = std::move(groups);
    });
}

}  // namespace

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
        deps.isDeleted = [prefs = ref.read(preferenceStoreProvider), account = deps.currentUserId](
                             bool isGroup, const QString& targetId, const QString& messageId) {
            return DeletedMessages(prefs, account, ChatKey{isGroup, targetId}).contains(messageId);
        };
        auto* controller = new ConversationsController(std::move(deps));
        closeChatsOfGroupsGone(&ref.graph(), controller);
        return controller;
    });

QCoro::Task<> reloadConversations(QPointer<Graph> graph, bool quiet) {
    if (!graph) co_return;
    auto* conversations = graph->existingNotifier(conversationsProvider);
    if (!conversations) co_return;
    if (quiet) {
        co_await conversations->silentRefresh();
    } else {
        co_await conversations->refresh();
    }
}

}  // namespace talvek

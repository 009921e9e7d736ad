/*
 * Holds the selected tab and the open conversation, and lets other providers close that
 * conversation by clearing the selection.
 */
#include "state/home_providers.h"

namespace talvek {

const SettableProvider<int> railTabProvider("railTabProvider", 0);
const SettableProvider<std::optional<Conversation>> selectedConversationProvider(
    "selectedConversationProvider", std::nullopt);

void closeChatWith(Graph& graph, bool isGroup, const QString& targetId) {
    auto* selection = graph.existingNotifier(selectedConversationProvider);
    if (!selection) return;
    const std::optional<Conversation>& open = selection->state();
    // Both parts must match, since a group and a person may share an id.
    if (open && open->isGroup == isGroup && open->targetId == targetId)
        selection->set(std::nullopt);
}

void closeChatOfGoneGroup(Graph& graph, const QSet<QString>& before, const QSet<QString>& after) {
    auto* selection = graph.existingNotifier(selectedConversationProvider);
    if (!selection) return;
    const std::optional<Conversation>& open = selection->state();
    if (!open || !open->isGroup) return;
    // With before {1, 2} and after {2}, open group 1 closes; open group 3 stays, as it was not
    // listed before.
    if (before.contains(open->targetId) && !after.contains(open->targetId)) {
        selection->set(std::nullopt);
    }
}

}  // namespace talvek

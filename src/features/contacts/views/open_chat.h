#pragma once

#include <QString>

#include <optional>

namespace talvek {

class Graph;

// Opens the private chat with a user in the chats tab: selects the
// conversation "private_<id>" (built here, so a chat that is not in the
// list yet opens too) and switches the rail to the chats.
void openPrivateChat(Graph& graph, const QString& userId, const QString& title,
                     const std::optional<QString>& avatar,
                     const std::optional<QString>& talvekId = std::nullopt);

}  // namespace talvek

#pragma once

// A signed-in client for end-to-end tests against the reference service:
// its own graph, preference store, HTTP client and real-time link, so that
// two users can talk in one process.

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "core/socket/socket_service.h"
#include "features/auth/auth_controller.h"
#include "features/chat/chat_controller.h"
#include "features/conversations/conversations_controller.h"
#include "state/chat_providers.h"
#include "state/conversations_providers.h"
#include "state/link_providers.h"
#include "state/session_providers.h"
#include "support/reference_service.h"
#include "support/stored_session.h"

namespace talvek::test {

// One signed-in client: its own graph over its own in-memory preferences.
struct MessagingClient {
    ReferenceService::Account account;
    std::unique_ptr<Graph> graph;
    std::shared_ptr<SocketService> socket;

    explicit MessagingClient(ReferenceService::Account a) : account(std::move(a)) {
        graph = test::graphWithStoredSession(account);
        // As at start-up: the stored session is restored and the link connected.
        graph->notifier(authControllerProvider);
        socket = graph->read(socketServiceProvider);
    }
    MessagingClient(const MessagingClient&) = delete;
    ~MessagingClient() { graph.reset(); }

    QString id() const { return QString::number(account.userId); }
    ConversationsController* list() const { return graph->notifier(conversationsProvider); }
    ChatController* chat(const MessagingClient& peer) const {
        return graph->notifier(chatControllerProvider(ChatKey{false, peer.id()}));
    }
    const ConversationList* conversations() const { return list()->state().valueOrNull(); }
    std::optional<Conversation> conversationWith(const MessagingClient& peer) const {
        if (const auto* all = conversations()) {
            for (const Conversation& c : *all) {
                if (!c.isGroup && c.targetId == peer.id()) return c;
            }
        }
        return std::nullopt;
    }
};

inline const Message* withContent(const ChatController* chat, const QString& content) {
    for (const Message& m : chat->state().messages) {
        if (m.content == content) return &m;
    }
    return nullptr;
}

inline int countWithContent(const ChatController* chat, const QString& content) {
    int n = 0;
    for (const Message& m : chat->state().messages) n += m.content == content;
    return n;
}

}  // namespace talvek::test

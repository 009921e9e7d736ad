#pragma once

// One signed-in window of the client against the reference service, for the
// end-to-end view tests: the account's stored session in a graph of its own
// and the home shell shown at a desktop size.

#include <QDateTime>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/manual_clock.h"
#include "shell_lookups.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "support/fake_window_host.h"
#include "support/stored_session.h"

namespace talvek::test {

// Waits until the lists a signed-in window loads at once have had their
// answers, so that a test ends with its window at rest rather than cutting
// replies short; says so when they are still loading after 15 s.
inline void letListsSettle(Graph& graph) {
    const auto settled = [&graph](const auto& provider) {
        return !graph.exists(provider) || !graph.read(provider).isLoading();
    };
    const bool atRest = QTest::qWaitFor(
        [&] {
            return settled(conversationsProvider) && settled(friendsProvider) &&
                   settled(friendRequestsProvider) && settled(groupsProvider);
        },
        15000);
    if (!atRest) qWarning("a list of the window was still loading when the window went");
}

struct ShellWindow {
    // Virtual time drives the window's own schedules (toasts, debounces);
    // the service still answers in real time.
    enum class Time { real, virtualClock };

    ReferenceService::Account account;
    ManualClock clock{QDateTime::currentDateTime()};
    std::unique_ptr<Graph> graph;
    FakeWindowHost host;
    std::unique_ptr<HomeShell> shell;

    // `slot`: the preferences of an instance slot, kept from run to run.
    explicit ShellWindow(ReferenceService::Account a, Time time = Time::real,
                         std::shared_ptr<PreferenceStore> slot = {})
        : account(std::move(a)) {
        std::vector<Override> overrides;
        if (time == Time::virtualClock)
            overrides.push_back(clockProvider.overrideWithValue(&clock));
        graph = graphWithStoredSession(account, std::move(overrides), std::move(slot));
        shell = std::make_unique<HomeShell>(*graph, &host);
        shell->resize(1180, 760);
        shell->show();
    }
    ~ShellWindow() {
        letListsSettle(*graph);
        shell.reset();
        graph.reset();
    }
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    QString id() const { return QString::number(account.userId); }
    ConversationListPane* list() const { return shell->findChild<ConversationListPane*>(); }
    ChatPane* pane() const { return shell->findChild<ChatPane*>(); }
    ChatView* chat() const { return pane()->chatView(); }
    const Message* shown(const QString& content) const { return shownMessage(chat(), content); }
};

}  // namespace talvek::test

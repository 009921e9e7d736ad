/*
 * Runs the message-related providers together in one graph and checks how long their state lives
 * and how events pass between them. Each test builds a Setup, asks the graph for controllers, then
 * answers the recorded requests by hand or emits on the link, so the order of events is fixed by
 * the test. Time moves only when a test or the teardown advances the manual clock. Account reset
 * is the boundary that ends chats and searches, and answers arriving after it, or after the graph
 * itself, must change nothing.
 */
#include <QTest>

#include <memory>

#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "features/chat/chat_event_router.h"
#include "state/account_reset.h"
#include "state/chat_providers.h"
#include "state/conversations_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/search_providers.h"
#include "state/session_providers.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

// A graph whose message API and link are scripted.
struct Setup {
    // The fakes are shared with the graph, so a test can still resolve a recorded request after
    // the graph has been destroyed.
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    ManualClock clock;
    std::unique_ptr<Graph> graph;

    Setup() {
        UserIdReader me = [] { return std::optional<QString>(QStringLiteral("me")); };
        // The clock goes in as a plain pointer, so it must outlive the graph. Members are
        // destroyed in reverse order, which is why it is declared before the graph.
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory()),
            clockProvider.overrideWithValue(&clock),
            messageApiProvider.overrideWithValue(api),
            messageLinkProvider.overrideWithValue(link),
            currentUserIdProvider.overrideWithValue(me),
        });
    }
    ~Setup() {
        // The graph goes first, so that whatever the failed requests wake finds it gone. The loop
        // repeats because a failure or a timer may start more work, and it ends once a pass fails
        // nothing and no timer is left.
        graph.reset();
        while (api->failPending() > 0 || clock.pendingTimers() > 0) clock.advance(60'000);
    }
    Setup(const Setup&) = delete;

    // The key pairs the group flag with the target, so the same id can name a one-to-one chat and
    // a group without the two sharing a controller.
    ChatController* chat(bool isGroup, const QString& target) {
        return graph->notifier(chatControllerProvider(ChatKey{isGroup, target}));
    }
    int routed() { return graph->read(chatEventRouterProvider)->chatCount(); }
};

}  // namespace

class MessagingProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void chatsLiveUntilTheAccountIsReset() {
        Setup s;
        ChatController* first = s.chat(false, "1");
        {
            // The watch is tied to this block: once view and watch leave scope, the provider has
            // no watcher left, which is the condition the following flush tests.
            QObject view;
            auto watch = s.graph->watch(&view, chatControllerProvider(ChatKey{false, "1"}), [] {});
        }
        s.graph->flush();  // nothing watches it any more: kept alive all the same
        QVERIFY(s.graph->exists(chatControllerProvider(ChatKey{false, "1"})));
        QCOMPARE(s.chat(false, "1"), first);
        QVERIFY(s.chat(true, "1") != first);  // the group with the same id is another chat
        QCOMPARE(s.routed(), 2);
        // Three lookups made two history requests, one for each distinct key. A third request here
        // would mean the private chat had been rebuilt.
        QCOMPARE(s.api->historyCalls.size(), 2);

        resetAccountScopedState(*s.graph);
        s.graph->flush();
        QVERIFY(!s.graph->exists(chatControllerProvider(ChatKey{false, "1"})));
        QVERIFY(!s.graph->exists(chatControllerProvider(ChatKey{true, "1"})));
        QCOMPARE(s.routed(), 0);
        // The next sign-in starts afresh.
        QVERIFY(s.chat(false, "1")->state().loading);
        QCOMPARE(s.api->historyCalls.size(), 3);
        QCOMPARE(s.routed(), 1);
    }

    // The message search reads the account's list and id; signing out drops
    // the text and a running search, whose late answer reaches no one.
    void theSearchCoversTheListAndEndsWithTheAccount() {
        Setup s;
        s.graph->notifier(conversationsProvider);
        Conversation a, g;
        a.id = "private_1";
        a.targetId = "1";
        g.id = "group_g";
        g.targetId = "g";
        g.isGroup = true;
        // The list has to be loaded before the query is set, because the message search takes the
        // conversations to ask about from it.
        s.api->conversationCalls[0].resolve({a, g});
        s.graph->notifier(conversationSearchProvider)->set(QStringLiteral("hi"));
        s.graph->notifier(messageSearchProvider)->setQuery(QStringLiteral("hi"));
        // Advancing by 350 ms lets the waiting query go out. It makes one request per listed
        // conversation in list order, so index 0 is for a and index 1 for the group.
        s.clock.advance(350);
        QCOMPARE(s.api->searchCalls.size(), 2);
        QCOMPARE(s.api->searchCalls[1]->targetId, QStringLiteral("g"));
        QVERIFY(s.api->searchCalls[1]->isGroup);
        QCOMPARE(s.api->searchCalls[1]->user, std::optional<QString>("me"));

        resetAccountScopedState(*s.graph);
        s.graph->flush();
        Message late;
        late.id = "late";
        for (const auto& call : s.api->searchCalls) call->result.resolve({late});
        QCOMPARE(s.graph->read(conversationSearchProvider), QString());
        QCOMPARE(s.graph->read(messageSearchProvider), MsgSearchState{});
    }

    // A window closed while its list still loads: the late answer must not
    // ask the gone graph which conversation is open (the sanitizer build
    // reports the use after free).
    void aListAnsweredAfterTheGraphIsGoneTouchesNothing() {
        Setup s;
        s.graph->notifier(conversationsProvider);
        s.graph.reset();
        Conversation a;
        a.id = "private_1";
        a.targetId = "1";
        a.unreadCount = 2;
        s.api->conversationCalls[0].resolve({a});
    }

    void aSendMovesTheConversationUpAndIncomingMessagesReachTheChat() {
        Setup s;
        ConversationsController* list = s.graph->notifier(conversationsProvider);
        Conversation older, newer;
        older.id = "private_1";
        older.targetId = "1";
        // The answer lists the conversation from 60 seconds ago before the one from 1 second ago,
        // so finding private_2 first shows that the controller sorts by time.
        older.updatedAt = localDateTime(s.clock.nowMs() - 60'000);
        newer.id = "private_2";
        newer.targetId = "2";
        newer.updatedAt = localDateTime(s.clock.nowMs() - 1000);
        s.api->conversationCalls[0].resolve({older, newer});
        QCOMPARE(list->state().valueOrNull()->first().id, QStringLiteral("private_2"));

        ChatController* chat = s.chat(false, "1");
        s.api->historyCalls[0]->result.resolve({});
        chat->send(QStringLiteral("hi"));
        QCOMPARE(list->state().valueOrNull()->first().id, QStringLiteral("private_1"));
        QCOMPARE(list->state().valueOrNull()->first().lastMessage, std::optional<QString>("hi"));

        // One signal feeds both the list and the chat. Sender 1 writing to me belongs to private
        // chat 1, and a time one second ahead puts it after the sent message. Having a chat
        // controller does not count as having the conversation open, so its unread count goes from
        // 0 to 1.
        emit s.link->newMessages(QJsonObject{{"id", "9"},
                                             {"senderId", "1"},
                                             {"receiverId", "me"},
                                             {"chatType", "private"},
                                             {"content", "yo"},
                                             {"createdAt", s.clock.nowMs() + 1000}});
        QCOMPARE(chat->state().messages.last().content, QStringLiteral("yo"));
        QCOMPARE(list->state().valueOrNull()->first().unreadCount, 1);
    }
};

QTEST_GUILESS_MAIN(MessagingProvidersTest)
#include "messaging_providers_test.moc"

// The open chat of a group the user is no longer in closes: when the user
// leaves it, or when a fresh conversation or group list no longer holds it
// (the user was removed).

#include <QTest>

#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "support/fake_group_api.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeGroupApi;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

Conversation chat(const QString& targetId, bool isGroup) {
    Conversation c;
    c.id = (isGroup ? "group_" : "private_") + targetId;
    c.targetId = targetId;
    c.isGroup = isGroup;
    return c;
}

Group group(const QString& id) {
    Group g;
    g.id = id;
    return g;
}

struct Fixture {
    ManualClock clock;
    std::shared_ptr<FakeGroupApi> groups = std::make_shared<FakeGroupApi>();
    std::shared_ptr<FakeMessageApi> messages = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::unique_ptr<Graph> graph;

    Fixture() {
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory()),
            clockProvider.overrideWithValue(&clock),
            groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groups)),
            messageApiProvider.overrideWithValue(std::shared_ptr<MessageApi>(messages)),
            messageLinkProvider.overrideWithValue(std::shared_ptr<MessageLink>(link)),
        });
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        graph.reset();
        groups->failAllPending();
        while (messages->failPending() > 0) {
        }
    }

    void open(const Conversation& c) { graph->notifier(selectedConversationProvider)->set(c); }
    // The open chat's key, or "none".
    QString shown() const {
        const auto open = graph->read(selectedConversationProvider);
        return open ? open->id : QStringLiteral("none");
    }
    // A conversation list loaded by the link's next resync.
    void resyncWith(const QList<Conversation>& list) {
        emit link->resyncSignal();
        messages->conversationCalls.last().resolve(list);
    }
};

}  // namespace

class LeftGroupChatTest : public QObject {
    Q_OBJECT
private slots:
    // What a fresh conversation list does to the open chat.
    void aConversationListThatDropsTheGroupClosesItsChat_data() {
        QTest::addColumn<Conversation>("open");
        QTest::addColumn<QList<Conversation>>("first");
        QTest::addColumn<QList<Conversation>>("then");
        QTest::addColumn<QString>("shown");
        const Conversation g1 = chat("g1", true), g2 = chat("g2", true), bo = chat("bo", false);
        QTest::newRow("the group is gone: closed") << g1 << QList{g1, bo} << QList{bo} << "none";
        QTest::newRow("still listed: stays")
            << g1 << QList{g1, bo} << QList{bo, g1, g2} << "group_g1";
        QTest::newRow("another group is gone: stays")
            << g1 << QList{g1, g2} << QList{g1} << "group_g1";
        QTest::newRow("never listed (opened from the groups tab): stays")
            << g2 << QList{g1} << QList{bo} << "group_g2";
        QTest::newRow("a one-to-one chat is left to its own rules")
            << bo << QList{g1, bo} << QList{g1} << "private_bo";
    }
    void aConversationListThatDropsTheGroupClosesItsChat() {
        QFETCH(Conversation, open);
        QFETCH(QList<Conversation>, first);
        QFETCH(QList<Conversation>, then);
        Fixture f;
        f.open(open);
        f.graph->notifier(conversationsProvider);
        f.messages->conversationCalls.last().resolve(first);
        QCOMPARE(f.shown(), open.id);
        f.resyncWith(then);
        QTEST(f.shown(), "shown");
    }

    // A message moving a row, or a reload that keeps the same rows, does
    // not look at the open chat at all; a failed reload changes nothing.
    void onlyAChangeOfWhoIsListedCounts() {
        Fixture f;
        f.open(chat("g1", true));
        f.graph->notifier(conversationsProvider);
        f.messages->conversationCalls.last().resolve({chat("g1", true), chat("bo", false)});
        emit f.link->resyncSignal();
        f.messages->conversationCalls.last().fail(
            std::make_exception_ptr(std::runtime_error("offline")));
        QCOMPARE(f.shown(), "group_g1");
        // The user opened another group meanwhile: its absence says nothing.
        f.open(chat("g9", true));
        f.resyncWith({chat("g1", true), chat("bo", false)});
        QCOMPARE(f.shown(), "group_g9");
    }

    void aGroupListThatDropsTheGroupClosesItsChat() {
        Fixture f;
        f.open(chat("g1", true));
        auto* list = f.graph->notifier(groupsProvider);
        f.groups->groupsCalls.last()->result.resolve({group("g1"), group("g2")});
        auto reload = list->refresh();
        f.groups->groupsCalls.last()->result.resolve({group("g1")});
        QVERIFY(!test::runVoid(std::move(reload)));
        QCOMPARE(f.shown(), "group_g1");
        reload = list->refresh();
        f.groups->groupsCalls.last()->result.resolve({group("g2")});
        QVERIFY(!test::runVoid(std::move(reload)));
        QCOMPARE(f.shown(), "none");
    }

    // Leaving closes the chat as soon as the service agrees, whatever the
    // reloads after it bring; a refusal leaves it open.
    void leavingClosesTheChat() {
        Fixture f;
        f.open(chat("g1", true));
        auto* list = f.graph->notifier(groupsProvider);
        f.groups->groupsCalls.last()->result.resolve({group("g1")});
        f.groups->plainAnswer = [](const QString&) {
            return std::make_exception_ptr(std::runtime_error("refused"));
        };
        QVERIFY(test::runVoid(list->quit("g1")));
        QCOMPARE(f.shown(), "group_g1");

        f.groups->plainAnswer = nullptr;
        auto leaving = list->quit("g1");
        f.groups->pendingPlain()->result.resolve(true);
        QCOMPARE(f.shown(), "none");
        f.groups->groupsCalls.last()->result.fail(
            std::make_exception_ptr(std::runtime_error("offline")));
        QVERIFY(!test::runVoid(std::move(leaving)));
        QCOMPARE(f.shown(), "none");
    }
};

QTEST_GUILESS_MAIN(LeftGroupChatTest)
#include "left_group_chat_test.moc"

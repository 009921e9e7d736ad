// A change the user made that the service answers after a sign-out: its
// answer lands, and nothing of the account it belonged to is made again or
// asked of the service.

#include <QTest>

#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/storage/preference_store.h"
#include "core/utils/log_categories.h"
#include "state/account_reset.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "support/account_lists.h"
#include "support/fake_friend_api.h"
#include "support/fake_group_api.h"
#include "support/fake_report_api.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeFriendApi;
using talvek::test::FakeGroupApi;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;
using talvek::test::FakeReportApi;

namespace {

// The person is already marked as a friend, so the loaded list holds people that a remark, a
// removal or a block can apply to.
Friend person(const QString& id) {
    Friend f;
    f.id = id;
    f.isFriend = true;
    return f;
}

FriendRequest request(const QString& id, const QString& from, const QString& status) {
    FriendRequest r;
    r.id = id;
    r.fromUser = person(from);
    r.status = status;
    return r;
}

Group group(const QString& id) {
    Group g;
    g.id = id;
    return g;
}

// Builds the same key for the loaded list and for the selection: for "g1" the id is "group_g1",
// while targetId stays the bare "g1".
Conversation groupChat(const QString& groupId) {
    Conversation c;
    c.id = "group_" + groupId;
    c.targetId = groupId;
    c.isGroup = true;
    return c;
}

// Every account-scoped list over scripted calls, signed in and loaded.
struct Fixture {
    // The graph is handed the address of this clock, so the clock is declared first and outlives
    // it.
    ManualClock clock;
    // The fakes are shared with the graph's overrides: the tests answer calls through these
    // pointers, and the fakes are still there once the graph is gone.
    std::shared_ptr<FakeFriendApi> friends = std::make_shared<FakeFriendApi>();
    std::shared_ptr<FakeGroupApi> groups = std::make_shared<FakeGroupApi>();
    std::shared_ptr<FakeMessageApi> messages = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::unique_ptr<Graph> graph;

    Fixture() {
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory()),
            clockProvider.overrideWithValue(&clock),
            friendApiProvider.overrideWithValue(std::shared_ptr<FriendApi>(friends)),
            groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groups)),
            reportApiProvider.overrideWithValue(std::make_shared<FakeReportApi>()),
            messageApiProvider.overrideWithValue(std::shared_ptr<MessageApi>(messages)),
            messageLinkProvider.overrideWithValue(std::shared_ptr<MessageLink>(link)),
        });
        // Making each notifier starts its first load, which is the call that the matching last()
        // below answers.
        graph->notifier(friendsProvider);
        graph->notifier(friendRequestsProvider);
        graph->notifier(conversationsProvider);
        graph->notifier(groupsProvider);
        // The ids answered here are the ones start() works with: friends 1 and 2, request 5 from
        // person 3, and the group g1 with its chat.
        friends->friendsCalls.last()->result.resolve({person("1"), person("2")});
        friends->requestsCalls.last()->result.resolve({request("5", "3", "pending")});
        messages->conversationCalls.last().resolve({groupChat("g1")});
        groups->groupsCalls.last()->result.resolve({group("g1")});
        // An open chat gives the sign-out a selection to clear; without it, the "selection" entry
        // of lists() would prove nothing.
        graph->notifier(selectedConversationProvider)->set(groupChat("g1"));
        graph->flush();
    }
    Fixture(const Fixture&) = delete;
    // The graph goes first, so the failures given to leftover calls find no live notifier.
    // Messages are failed in rounds until a round finds nothing pending, which also covers a call
    // made in reaction to a failure.
    ~Fixture() {
        graph.reset();
        friends->failAllPending();
        groups->failAllPending();
        while (messages->failPending() > 0) {
        }
    }

    // Every call asked of the service so far.
    qsizetype calls() const {
        // One sum is enough, because the test compares the value taken after the sign-out with the
        // one at the end: an extra call of any kind counted here shows up as a difference.
        return friends->friendsCalls.size() + friends->requestsCalls.size() +
               friends->searchCalls.size() + friends->detailCalls.size() +
               friends->plainCalls.size() + groups->groupsCalls.size() +
               groups->detailCalls.size() + groups->membersCalls.size() +
               groups->briefsCalls.size() + groups->createCalls.size() + groups->plainCalls.size() +
               messages->conversationCalls.size() + messages->sendCalls.size() +
               messages->historyCalls.size() + messages->plainCalls.size();
    }
    // The account-scoped state that exists now.
    QStringList lists() const {
        // Asks only whether state exists. Fetching a notifier here would make the very state whose
        // absence is being tested.
        QStringList out = test::accountListsIn(*graph);
        if (graph->exists(selectedConversationProvider)) out << "selection";
        return out;
    }

    // Begins a change and hands back its task with the service call still unanswered. QCoro tasks
    // run at once up to their first real wait, so the call is already recorded when this returns.
    // It must be called before the sign-out, since fetching the notifiers makes them if they are
    // not there.
    QCoro::Task<> start(const QString& change) {
        auto* people = graph->notifier(friendsProvider);
        auto* list = graph->notifier(groupsProvider);
        if (change == "accept") return graph->notifier(friendRequestsProvider)->handle("5", true);
        if (change == "remark") return people->setRemark("1", "Uno");
        if (change == "delete") return people->remove("1");
        if (change == "block") return people->block("1");
        if (change == "request") return people->sendRequest("4", QStringLiteral("hi"), "Four");
        // Creating and inviting give a result, so discard() turns their tasks into the plain
        // Task<> that the other changes return.
        if (change == "create") return discard(list->create({"1"}, "G"));
        if (change == "invite") return discard(list->invite("g1", {"2"}));
        if (change == "remove") return list->removeMember("g1", "2");
        if (change == "quit") return list->quit("g1");
        if (change == "forward") {
            Message m;
            m.id = "m1";
            m.content = "hello";
            return graph->notifier(conversationsProvider)->forward({m}, true, "g1");
        }
        qFatal("unknown change %s", qPrintable(change));
    }
    // Answers the change's own call.
    void answerChange(const QString& change) {
        // Creating a group and sending a message have call lists and answer types of their own;
        // the other changes wait in a plain call. Only one change runs per fixture, so the first
        // pending plain call is the right one: for "quit" the friend calls have none, and the
        // group call is answered.
        if (change == "create") {
            groups->createCalls.last()->result.resolve(group("g2"));
        } else if (change == "forward") {
            messages->sendCalls.last()->result.resolve(std::nullopt);
        } else if (auto call = friends->pendingPlain()) {
            call->result.resolve(true);
        } else {
            groups->pendingPlain()->result.resolve(true);
        }
    }
    // Answers the reload that follows the change.
    void answerReload(const QString& change) {
        // Each answer shows the list as it is after the change: deleting friend 1 out of 1 and 2
        // leaves 2, and quitting the only group leaves none. A new row that signs out during a
        // reload needs a branch here, or the run aborts.
        if (change == "accept") {
            friends->requestsCalls.last()->result.resolve({request("5", "3", "accepted")});
        } else if (change == "delete") {
            friends->friendsCalls.last()->result.resolve({person("2")});
        } else if (change == "quit") {
            groups->groupsCalls.last()->result.resolve({});
        } else {
            qFatal("no reload after %s", qPrintable(change));
        }
    }

    // Takes the task by value so that it lives in this coroutine's own frame until it ends. A
    // failure inside it is thrown on to whoever awaits.
    template <typename T>
    static QCoro::Task<> discard(QCoro::Task<T> task) {
        co_await std::move(task);
    }
};

}  // namespace

class LateChangesTest : public QObject {
    Q_OBJECT

    static QCoro::Task<> noteEnd(QCoro::Task<> change, std::shared_ptr<bool> finished) {
        // A failed change leaves the flag false, so the test's last check fails and the warning
        // tells why. The flag is shared because this coroutine may outlive the test function.
        try {
            co_await std::move(change);
        } catch (const std::exception& e) {
            qWarning() << "the change failed:" << e.what();
            co_return;
        }
        *finished = true;
    }

private slots:
    void nothingOfTheAccountIsMadeOrAskedAfterSignOut_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("duringTheReload");
        // In these ten rows the sign-out comes while the change's own call is unanswered; in the
        // three after them that call has been answered and the list reload is what is still open.
        for (const char* change : {"accept", "remark", "delete", "block", "request", "create",
                                   "invite", "remove", "quit", "forward"}) {
            QTest::newRow(change) << QString::fromLatin1(change) << false;
        }
        QTest::newRow("accept, signed out while the requests reload") << "accept" << true;
        QTest::newRow("delete, signed out while the friends reload") << "delete" << true;
        QTest::newRow("quit, signed out while the groups reload") << "quit" << true;
    }
    void nothingOfTheAccountIsMadeOrAskedAfterSignOut() {
        QFETCH(QString, change);
        QFETCH(bool, duringTheReload);
        Fixture f;
        QCoro::Task<> pending = f.start(change);
        // Answered while still signed in, the change goes on to its reload and waits there when
        // the account is reset.
        if (duringTheReload) f.answerChange(change);

        resetAccountScopedState(*f.graph);
        f.graph->flush();
        // Counted only after the reset has settled, so that calls made by the reset itself are not
        // blamed on the change.
        const qsizetype asked = f.calls();
        // The lists must be gone before the late answer lands; otherwise the same check at the end
        // could not tell a list made again from one never cleared.
        QCOMPARE(f.lists(), QStringList());

        if (duringTheReload) {
            f.answerReload(change);
        } else {
            f.answerChange(change);
        }
        // Not waited for: a change that asked for a list anew would wait
        // for its answer for ever.
        auto finished = std::make_shared<bool>(false);
        detach(noteEnd(std::move(pending), finished), lcUi);
        // Lets any rebuild that the late answer scheduled happen now, so the checks below would
        // see it.
        f.graph->flush();
        QCOMPARE(f.lists(), QStringList());
        QCOMPARE(f.calls(), asked);
        // Without this, a change still stuck waiting would pass the checks above simply by never
        // getting far enough to do harm.
        QVERIFY(*finished);
    }
};

QTEST_GUILESS_MAIN(LateChangesTest)
#include "late_changes_test.moc"

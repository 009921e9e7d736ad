/*
 * Runs the friend list, the friend requests and the values derived from them in a Graph whose
 * calls, clock and link are fakes. Asking for a provider starts its load, the test answers the
 * last recorded call by hand, and a flush brings derived values and watchers up to date. The tests
 * use this control to look at states between a call and its reply, and the number of recorded
 * calls to tell which provider reloaded.
 */
#include <QTest>

#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "state/account_reset.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "support/fake_friend_api.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeFriendApi;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

Friend person(const QString& id, const QString& talvekId = {}) {
    Friend f;
    f.id = id;
    if (!talvekId.isEmpty()) f.talvekId = talvekId;
    f.isFriend = true;
    return f;
}

FriendRequest request(const QString& id, const QString& status) {
    FriendRequest r;
    r.id = id;
    r.status = status;
    return r;
}

// The contacts providers over scripted calls and a scripted link.
struct Fixture {
    // The graph holds this by plain address, so it must outlive the graph; it is declared first
    // and so destroyed last.
    ManualClock clock;
    std::shared_ptr<FakeFriendApi> friends = std::make_shared<FakeFriendApi>();
    std::shared_ptr<FakeMessageApi> messages = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::shared_ptr<PreferenceStore> prefs = PreferenceStore::inMemory();
    std::unique_ptr<Graph> graph;

    Fixture() {
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(prefs),
            clockProvider.overrideWithValue(&clock),
            friendApiProvider.overrideWithValue(std::shared_ptr<FriendApi>(friends)),
            messageApiProvider.overrideWithValue(std::shared_ptr<MessageApi>(messages)),
            messageLinkProvider.overrideWithValue(std::shared_ptr<MessageLink>(link)),
        });
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The graph goes before the open calls are failed, so the failures no longer reach a live
        // graph. The message calls are failed in passes until one finds nothing left.
        graph.reset();
        friends->failAllPending();
        while (messages->failPending() > 0) {
        }
    }

    int pending() {
        // Flushing first lets the count recompute from the newest request list. The first read
        // also creates the request provider, which is what starts its first load.
        graph->flush();
        return graph->read(friendPendingCountProvider);
    }
    QSet<QString> official() {
        graph->flush();
        return graph->read(officialUserIdsProvider);
    }
};

}  // namespace

class ContactsProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void thePendingCountFollowsTheRequests() {
        Fixture f;
        QCOMPARE(f.pending(), 0);  // first load running
        f.friends->requestsCalls.last()->result.resolve(
            {request("1", "pending"), request("2", "accepted"), request("3", "pending")});
        QCOMPARE(f.pending(), 2);

        auto refresh = f.graph->notifier(friendRequestsProvider)->refresh();
        QCOMPARE(f.pending(), 2);  // the previous list counts while it reloads
        f.friends->requestsCalls.last()->result.resolve({request("1", "accepted")});
        QVERIFY(!test::runVoid(std::move(refresh)));
        QCOMPARE(f.pending(), 0);

        // The signal starts the reload before emit returns, so the last call below is the new one
        // and not an answered one.
        emit f.link->friendEvents();  // a new request arrives
        f.friends->requestsCalls.last()->result.resolve(
            {request("4", "pending"), request("1", "accepted")});
        QCOMPARE(f.pending(), 1);
    }

    void theOfficialIdsFollowTheFriendList() {
        Fixture f;
        QVERIFY(f.official().isEmpty());  // no list yet
        // Only friend 10 counts here: "0000001" is the number 1 in another spelling, as is "+01"
        // below, while "5" and a missing id do not qualify.
        f.friends->friendsCalls.last()->result.resolve(
            {person("10", "0000001"), person("11", "5"), person("12")});
        QCOMPARE(f.official(), QSet<QString>{"10"});

        auto quiet = f.graph->notifier(friendsProvider)->silentRefresh();
        f.friends->friendsCalls.last()->result.resolve({person("11", "5"), person("13", "+01")});
        QVERIFY(!test::runVoid(std::move(quiet)));
        // The set is rebuilt and not added to: friend 10 is gone from the new list, so its id goes
        // too.
        QCOMPARE(f.official(), QSet<QString>{"13"});
    }

    void acceptingBringsTheFriendAndTheConversation() {
        Fixture f;
        // Plain calls are answered at once, so handle below gets past the accept and reaches its
        // first reload without waiting for the test.
        f.friends->plainAnswer = [](const QString&) { return nullptr; };
        FriendsController* friendList = f.graph->notifier(friendsProvider);
        ConversationsController* chats = f.graph->notifier(conversationsProvider);
        FriendRequestsController* requests = f.graph->notifier(friendRequestsProvider);
        f.friends->friendsCalls.last()->result.resolve({person("a")});
        f.messages->conversationCalls.last().resolve({});
        f.friends->requestsCalls.last()->result.resolve({request("5", "pending")});

        QStringList seen;  // the friend list's states as observers see them
        QObject observer;
        const Subscription watch = f.graph->watch(&observer, friendsProvider, [&] {
            const auto& s = friendList->state();
            seen.append(QStringLiteral("%1 %2")
                            .arg(s.isLoading() ? "loading" : "data")
                            .arg(s.hasValue() ? s.valueOrNull()->size() : -1));
        });

        // handle goes through four steps, each waiting for the one before: the accept, the
        // requests, the friends, the conversations. The counts below are taken before the next
        // reply is given, so a step started early would show as one call too many.
        auto handled = requests->handle("5", true);
        QCOMPARE(f.friends->plainNames(), QStringList{"handle 5 accept"});
        QCOMPARE(f.friends->requestsCalls.size(), 2);
        QCOMPARE(f.friends->friendsCalls.size(), 1);  // not before the requests reloaded
        f.friends->requestsCalls.last()->result.resolve({request("5", "accepted")});
        QCOMPARE(f.friends->friendsCalls.size(), 2);
        QCOMPARE(f.messages->conversationCalls.size(), 1);  // not before the friends
        // This flush gives the watcher its turn while the friend list is reloading with the old
        // single friend, which yields "loading 1".
        f.graph->flush();
        f.friends->friendsCalls.last()->result.resolve({person("a"), person("b")});
        f.graph->flush();
        QCOMPARE(f.messages->conversationCalls.size(), 2);
        Conversation c;
        c.id = "private_b";
        c.targetId = "b";
        f.messages->conversationCalls.last().resolve({c});
        QVERIFY(!test::runVoid(std::move(handled)));
        f.graph->flush();

        // There is no "data 1": registering the watch does not call it for the state already
        // there.
        QCOMPARE(seen, (QStringList{"loading 1", "data 2"}));
        QCOMPARE(chats->state().valueOrNull()->size(), 1);
        QCOMPARE(f.pending(), 0);
    }

    void signingOutDropsTheListsAndTheContactsTabState() {
        Fixture f;
        f.graph->notifier(friendsProvider);
        f.graph->notifier(friendRequestsProvider);
        f.friends->friendsCalls.last()->result.resolve({person("a", "1")});
        f.friends->requestsCalls.last()->result.resolve({request("5", "pending")});
        f.graph->read(pendingRemarkStoreProvider)->put("someone", "9", "Nine");
        f.graph->notifier(selectedFriendProvider)->set(person("a"));
        f.graph->notifier(contactsViewProvider)->set(ContactsView::newFriends);
        f.graph->notifier(contactSearchProvider)->set("an");
        QCOMPARE(f.pending(), 1);
        QCOMPARE(f.official().size(), 1);

        resetAccountScopedState(*f.graph);
        f.graph->flush();

        QVERIFY(!f.graph->read(selectedFriendProvider));
        QCOMPARE(f.graph->read(contactsViewProvider), ContactsView::profile);
        QCOMPARE(f.graph->read(contactSearchProvider), QString());
        // The derived values recompute from the fresh, still loading lists.
        QCOMPARE(f.pending(), 0);
        QVERIFY(f.official().isEmpty());
        FriendsController* after = f.graph->notifier(friendsProvider);
        QVERIFY(after->state().isLoading());
        // The first lists made one call each; reading the derived values after the reset created
        // new lists, which made the second.
        QCOMPARE(f.friends->friendsCalls.size(), 2);
        QCOMPARE(f.friends->requestsCalls.size(), 2);

        // Only the new lists still listen to the link.
        emit f.link->friendEvents();
        // Three is the two calls so far and one reload by the new list; a dropped list still
        // listening would make it four.
        QCOMPARE(f.friends->friendsCalls.size(), 3);
        QCOMPARE(f.friends->requestsCalls.size(), 3);
        // Remarks waiting for an acceptance outlive the account's state.
        QCOMPARE(f.graph->read(pendingRemarkStoreProvider)->all("someone").value("9"), "Nine");
    }
};

QTEST_GUILESS_MAIN(ContactsProvidersTest)
#include "contacts_providers_test.moc"

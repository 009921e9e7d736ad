// The global search against the reference service: title matches at once,
// message matches once the text is still, and a message result opens its
// chat at that message; also over the load account's 200 conversations, in
// virtual time, counting the service's search calls.

#include <QtTest>

#include <QJsonArray>
#include <QLineEdit>
#include <QSet>

#include <memory>

#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/manual_clock.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "quiet_offscreen.h"
#include "state/platform_providers.h"
#include "state/search_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;
using Kind = SearchResultsModel::Kind;

namespace {

// Real milliseconds, and an upper bound only: qWaitFor returns as soon as its condition holds, so
// just a failing wait costs the full 15 s.
constexpr int kWait = 15000;
// Goes into the seed of the load service and is also the expected number of friends, list rows and
// search calls. It has to stay at 150 or more, because the test writes to loadpeer150.
constexpr int kLoadConversations = 200;

// The search calls the service logged after `since`.
QJsonArray searchCalls(ReferenceService& service, int since) {
    // The service filters the log by sequence number and path, so other requests the client makes
    // meanwhile do not disturb the counts.
    const auto log = service.control(
        "GET", QStringLiteral("requests?since=%1&path=/api/messages/search").arg(since));
    return log.data.toObject().value("requests").toArray();
}

// Reads the rows anew at each call, so it can be polled inside a wait while the search fills the
// model.
QList<Kind> kindsOf(const SearchResultsModel* results) {
    QList<Kind> out;
    for (int r = 0; r < results->rowCount(); ++r) out.append(results->kindAt(r));
    return out;
}

}  // namespace

// The first test runs against the shared service below; the load test starts a service of its own
// and points the client back to the shared one when it ends.
class SearchE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    ReferenceService::Account account(const QString& name, const QString& nickname) {
        return service->createSignedIn(name, {{"nickname", nickname}});
    }
    // Sends through the same endpoint for any signed-in sender, with that account's own token, and
    // reports only whether the service accepted it.
    bool send(const ReferenceService::Account& from, qint64 to, const QString& text) {
        return service
            ->call("POST", "/api/messages",
                   QJsonObject{{"chatType", "private"},
                               {"receiverId", QString::number(to)},
                               {"content", text},
                               {"messageType", "text"}},
                   from.accessToken)
            .ok();
    }

private slots:
    void initTestCase() {
        test::quietOffscreen();
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        // The address is taken after start() has succeeded, and put in place before a test builds
        // its graph.
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void findsTitlesAndMessagesAndOpensAHit() {
        const auto alice = account("alice", "Alice");
        const auto bob = account("bob", "Bob");
        // "pine" has to match this nickname as a title while no message of hers contains it; that
        // gives exactly one title row and one hit.
        const auto carol = account("carol", "Pineapple Carol");
        QVERIFY(alice.valid() && bob.valid() && carol.valid());
        QVERIFY(service->befriend(alice.userId, bob.userId));
        QVERIFY(service->befriend(alice.userId, carol.userId));
        QVERIFY(send(bob, alice.userId, "we walked under the PINE trees"));
        // Thirty later messages push the PINE one up to be the oldest of bob's 31, so opening the
        // hit has to reach back instead of showing the end of the chat.
        for (int i = 0; i < 30; ++i) QVERIFY(send(bob, alice.userId, QString("filler %1").arg(i)));
        QVERIFY(send(carol, alice.userId, "hello from carol"));

        auto graph = test::graphWithStoredSession(alice);
        // Declared after the graph and before the shell: if a check fails and returns early, the
        // shell goes first, then the host and the graph it was given.
        test::FakeWindowHost host;
        auto shell = std::make_unique<HomeShell>(*graph, &host);
        shell->resize(1180, 760);
        shell->show();
        auto* list = shell->findChild<ConversationListPane*>();
        QVERIFY(QTest::qWaitFor([&] { return list->model()->rowCount() == 2; }, kWait));

        // Typed as quickly as a user types: the title match is there at once,
        // the message section waits.
        QTest::keyClicks(list->searchField(), "pine");
        // A flush and no wait, so the checks below see the rows as they stand before any message
        // hit has come in.
        graph->flush();
        QCOMPARE(list->shows(), ConversationListPane::Shows::results);
        SearchResultsModel* results = list->resultsView()->resultsModel();
        auto kinds = [results] {
            QList<Kind> out;
            for (int r = 0; r < results->rowCount(); ++r) out.append(results->kindAt(r));
            return out;
        };
        QCOMPARE(kinds(),
                 (QList<Kind>{Kind::header, Kind::conversation, Kind::header, Kind::searching}));
        // Row 0 is the section header, so the first title match is row 1.
        QCOMPARE(results->conversationAt(1).targetId, QString::number(carol.userId));

        QVERIFY(QTest::qWaitFor([&] { return kinds().contains(Kind::hit); }, kWait));
        // Looked up by kind and not by a fixed number, since the rows of the message section
        // change once the search has ended.
        const int hitRow = int(kinds().indexOf(Kind::hit));
        QCOMPARE(kinds().count(Kind::hit), 1);
        QCOMPARE(results->hitAt(hitRow).message.content,
                 QStringLiteral("we walked under the PINE trees"));

        // Opening it shows bob's chat, scrolled to the message and marked.
        const QString messageId = results->hitAt(hitRow).message.id;
        // The message's id was copied out before this call, because opening a row ends the search
        // and the hit's row cannot be relied on afterwards.
        list->resultsView()->openRow(hitRow);
        QCOMPARE(list->searchField()->text(), QString());
        QCOMPARE(list->shows(), ConversationListPane::Shows::list);
        // Looks the view up again each time, as it may be null or replaced while the chat opens;
        // hence the null check in the first wait.
        auto chat = [&] { return shell->findChild<ChatPane*>()->chatView(); };
        QVERIFY(QTest::qWaitFor(
            [&] { return chat() && chat()->key().targetId == QString::number(bob.userId); },
            kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return chat()->model()->highlighted().value_or(QString()) == messageId; },
            kWait));
        // The shell was built on a reference to the graph, so it has to go first.
        shell.reset();
        graph.reset();
    }

    // The load account: 200 friends with a one-to-one conversation of 50
    // messages each. "kiwi" is one friend's remark and a message in the
    // middle of three other conversations.
    void searchesTheLoadAccountsConversations() {
        // The seed becomes "load:200:50": 200 conversations of 50 messages each.
        ReferenceService load({"--seed", QStringLiteral("load:%1:50").arg(kLoadConversations)});
        QVERIFY2(load.start(), qPrintable(load.errorString()));
        const auto account = load.signIn("load", "load123");
        QVERIFY(account.valid());
        QHash<QString, QString> idOf;  // user name -> id
        const auto friends = load.call("GET", "/api/friends", {}, account.accessToken);
        for (const QJsonValue& f : friends.data.toArray()) {
            // The service sends ids as numbers while the client's targetId is text, so they are
            // turned into text once here.
            idOf.insert(f["username"].toString(), QString::number(f["id"].toInteger()));
        }
        // The map is keyed by user name, so this size also shows that the 200 names are distinct.
        QCOMPARE(idOf.size(), kLoadConversations);
        // The title match has to come from the remark, as "loadpeer7" itself does not contain
        // "kiwi".
        QVERIFY(load.call("PUT", QStringLiteral("/api/friends/%1/remark").arg(idOf["loadpeer7"]),
                          QJsonObject{{"remark", "Kiwi Club"}}, account.accessToken)
                    .ok());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QHash<int, QString> kiwiIn;  // conversation -> the message's id
        for (int i : {5, 60, 150}) {
            // Sent through the control interface because startAt sets the time. Conversation 5
            // gets its message 30 minutes ago, 60 gets it 85 and 150 gets it 175 minutes ago,
            // which fixes the order checked below.
            const auto sent =
                load.control("POST", "messages",
                             QJsonObject{{"senderUsername", QStringLiteral("loadpeer%1").arg(i)},
                                         {"receiverUsername", "load"},
                                         {"content", "kiwi pie"},
                                         {"startAt", now - (i + 25) * 60'000}});
            QVERIFY(sent.ok());
            kiwiIn.insert(i, sent.data["firstId"].toString());
        }

        qputenv("TALVEK_SERVICE_URL", load.baseUrl().toString().toUtf8());
        // A guard, because a failing check returns from the middle of the test, and the other test
        // needs the shared service's address. Declared before the shell and the graph, it runs
        // after they are closed.
        auto restoreUrl = qScopeGuard(
            [&] { qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8()); });
        // Declared before the graph, which keeps a pointer to it.
        ManualClock clock{QDateTime::currentDateTime()};
        auto graph =
            test::graphWithStoredSession(account, {clockProvider.overrideWithValue(&clock)});
        test::FakeWindowHost host;
        auto shell = std::make_unique<HomeShell>(*graph, &host);
        // Runs before the guard above and closes the shell ahead of the graph, on an early return
        // too.
        auto closeFirst = qScopeGuard([&] {
            shell.reset();
            graph.reset();
        });
        shell->resize(1180, 760);
        shell->show();
        auto* list = shell->findChild<ConversationListPane*>();
        QVERIFY(QTest::qWaitFor([&] { return list->model()->rowCount() == kLoadConversations; },
                                kWait));
        // Marks where the log stands before the typing, so searchCalls counts only what the typing
        // causes.
        const int since = load.control("DELETE", "requests").data["lastSeq"].toInt();

        // Typed quickly: the title match shows at once, and no search goes
        // out while the text keeps changing.
        QTest::keyClicks(list->searchField(), "kiw");
        // 300 ms pass after "kiw" and another 300 after the "i". That is 600 ms in all, but never
        // 350 without a change, so the wait must have started over with the last key.
        clock.advance(300);
        QTest::keyClicks(list->searchField(), "i");
        clock.advance(300);
        graph->flush();
        SearchResultsModel* results = list->resultsView()->resultsModel();
        QCOMPARE(kindsOf(results),
                 (QList<Kind>{Kind::header, Kind::conversation, Kind::header, Kind::searching}));
        QCOMPARE(results->conversationAt(1).targetId, idOf["loadpeer7"]);
        QCOMPARE(searchCalls(load, since).size(), 0);

        // Still for 350 ms: one search of each conversation, all for "kiwi".
        clock.advance(50);
        // The three hits are the messages put into conversations 5, 60 and 150. The answers arrive
        // in real time, so this wait does not move the manual clock.
        QVERIFY(QTest::qWaitFor([&] { return kindsOf(results).count(Kind::hit) == 3; }, kWait));
        const QJsonArray calls = searchCalls(load, since);
        QCOMPARE(calls.size(), kLoadConversations);
        QSet<QString> searched;
        for (const QJsonValue& call : calls) {
            // A call for "kiw" would show that the shorter text had been searched too.
            QCOMPARE(call["query"]["keyword"].toString(), QStringLiteral("kiwi"));
            searched.insert(call["query"]["targetId"].toString());
        }
        // 200 calls with 200 different targets mean that no conversation was searched twice or
        // left out.
        QCOMPARE(searched.size(), kLoadConversations);

        // Newest first; the oldest hit opens conversation 150 at the message.
        const int first = int(kindsOf(results).indexOf(Kind::hit));
        QStringList order;
        // Relies on the hits standing in consecutive rows from the first one on.
        for (int r = first; r < first + 3; ++r) order << results->hitAt(r).message.id;
        QCOMPARE(order, (QStringList{kiwiIn[5], kiwiIn[60], kiwiIn[150]}));
        list->resultsView()->openRow(first + 2);
        QCOMPARE(list->shows(), ConversationListPane::Shows::list);
        auto chat = [&] { return shell->findChild<ChatPane*>()->chatView(); };
        QVERIFY(QTest::qWaitFor(
            [&] { return chat() && chat()->key().targetId == idOf["loadpeer150"]; }, kWait));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The clock moves at each poll, because the chat's own wait starts at a moment the
                // test cannot know, after real replies have come in.
                clock.advance(50);  // the chat waits a moment before it jumps
                return chat()->model()->highlighted().value_or(QString()) == kiwiIn[150];
            },
            kWait));
        ChatListView* view = chat()->listView();
        // Row positions are final only after the scrolling has stopped, so the geometry is read
        // after this.
        QVERIFY(QTest::qWaitFor([&] { return !view->isAnimating(); }, kWait));
        const int row = chat()->model()->rowOf(kiwiIn[150]);
        QVERIFY(row >= 0);
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(chat()->model()->index(row))));
        // Newer messages lie below the hit, so a view resting at the bottom would not have jumped.
        QVERIFY(view->distanceFromBottom() > 0);
    }
};

QTEST_MAIN(SearchE2eTest)
#include "search_e2e_test.moc"

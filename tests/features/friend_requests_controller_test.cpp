/*
 * Checks the controller behind the friend request list: its sorting, its handling of an accept or
 * a reject, and the reloads set off by link signals. A Fixture joins the controller to a fake
 * service, a fake link and a clock moved by hand. A test starts an operation, looks at the state
 * while the call is open, then answers or fails that call itself. The fake service keeps its calls
 * in a list, so their number tells how many loads were started. An accept goes to the service,
 * then through a reload, then to two callbacks that write to the fixture's log.
 */
#include <QTest>

#include "core/async/manual_clock.h"
#include "core/network/api_exception.h"
#include "features/contacts/friend_requests_controller.h"
#include "support/fake_friend_api.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeFriendApi;
using talvek::test::FakeMessageLink;

namespace {

// "id:status@HH:MM" or "id:status" (no time); the day is fixed.
FriendRequest request(const QString& shorthand) {
    // "b:pending@09:00" splits at the '@'; the head gives id "b", status "pending" and sender
    // "ub". Without an '@' createdAt stays unset, which the untimed rows of the sorting test rely
    // on.
    FriendRequest r;
    const QString head = shorthand.section('@', 0, 0);
    r.id = head.section(':', 0, 0);
    r.status = head.section(':', 1, 1);
    r.fromUser.id = "u" + r.id;
    if (shorthand.contains('@')) {
        r.createdAt = QDateTime(QDate(2026, 3, 1),
                                QTime::fromString(shorthand.section('@', 1), "HH:mm"), Qt::UTC)
                          .toLocalTime();
    }
    return r;
}

QList<FriendRequest> requests(const QStringList& specs) {
    QList<FriendRequest> out;
    for (const QString& s : specs) out.append(request(s));
    return out;
}

QStringList ids(const QList<FriendRequest>& list) {
    QStringList out;
    for (const auto& r : list) out.append(r.id);
    return out;
}

// Wrapped without being thrown, so a fake call can be failed with it or return it as its answer.
std::exception_ptr refused() {
    return std::make_exception_ptr(ApiException(QStringLiteral("该申请已处理")));
}

// The controller sits behind a pointer so that a test can destroy it while a call is open. The
// fake service lives on, so that call can still be answered afterwards.
struct Fixture {
    ManualClock clock;
    std::shared_ptr<FakeFriendApi> api = std::make_shared<FakeFriendApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    QStringList log;  // what ran after an accept, and when
    std::unique_ptr<FriendRequestsController> list;

    Fixture() {
        FriendRequestsController::Deps deps;
        deps.api = api;
        deps.link = link;
        deps.clock = &clock;
        deps.reloadFriends = [this] { return note(QStringLiteral("friends")); };
        deps.reloadConversations = [this] { return note(QStringLiteral("conversations")); };
        list = std::make_unique<FriendRequestsController>(deps);
        // Starts the first load, so a new fixture already has one open call for answer() to
        // resolve.
        list->attached();
    }
    // The callbacks hold this and the controller has the clock's address, so a copy would point
    // back into the original.
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The controller goes first, so that failing the calls still open finds no list to put an
        // error into.
        list.reset();
        api->failAllPending();
    }

    QCoro::Task<> note(QString list) {
        // The count is taken when the callback runs: 2 means that the first load and the reload
        // had both been asked for by then.
        log.append(QStringLiteral("%1 after %2 loads").arg(list).arg(api->requestsCalls.size()));
        co_return;
    }
    int loads() const { return int(api->requestsCalls.size()); }
    void answer(const QStringList& specs) {
        // Resolves the newest load; an older one that is still open has to be reached by its
        // index.
        api->requestsCalls.last()->result.resolve(requests(specs));
    }
    QStringList shown() const { return ids(*list->state().valueOrNull()); }
};

}  // namespace

class FriendRequestsControllerTest : public QObject {
    Q_OBJECT
private slots:
    void order_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        // b has the earliest time and c has none, yet both come before d because they are pending.
        // Among the handled ones d (11:00) then beats a (10:00).
        QTest::newRow("pending first, then newest first")
            << QStringList{"a:accepted@10:00", "b:pending@09:00", "c:pending", "d:rejected@11:00"}
            << QStringList{"b", "c", "d", "a"};
        QTest::newRow("newest pending first")
            << QStringList{"a:pending@08:00", "b:pending@12:00", "c:pending@10:00"}
            << QStringList{"b", "c", "a"};
        QTest::newRow("untimed last among the others")
            << QStringList{"a:accepted", "b:rejected@01:00", "c:pending@00:30"}
            << QStringList{"c", "b", "a"};
        QTest::newRow("unknown statuses sort with the handled ones")
            << QStringList{"a:expired@12:00", "b:pending@01:00"} << QStringList{"b", "a"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void order() {
        QFETCH(QStringList, given);
        QTEST(ids(FriendRequestsController::sorted(requests(given))), "expected");
    }

    void loadsSortedAndCountsPending() {
        Fixture f;
        QVERIFY(f.list->state().isLoading());
        f.answer({"a:accepted@10:00", "b:pending@09:00", "c:pending"});
        QCOMPARE(f.shown(), (QStringList{"b", "c", "a"}));
        QCOMPARE(FriendRequestsController::pendingCount(*f.list->state().valueOrNull()), 2);

        // A failed refresh is reported through the state: the task itself ends without an
        // exception.
        auto refresh = f.list->refresh();
        QVERIFY(f.list->state().isLoading());
        QCOMPARE(f.shown(), (QStringList{"b", "c", "a"}));  // kept while loading
        f.api->requestsCalls.last()->result.fail(refused());
        QVERIFY(!test::runVoid(std::move(refresh)));
        QVERIFY(f.list->state().hasError());
    }

    void handle_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("fails");
        QTest::newRow("accept: reload, then friends and conversations") << true << false;
        QTest::newRow("reject: reload only") << false << false;
        QTest::newRow("refused: nothing follows") << true << true;
    }
    void handle() {
        QFETCH(bool, accept);
        QFETCH(bool, fails);
        Fixture f;
        f.answer({"5:pending@09:00"});
        // With plainAnswer set, the handle call is answered at once, null meaning success;
        // requestsReply does the same for the reload.
        f.api->plainAnswer = [fails](const QString&) { return fails ? refused() : nullptr; };
        f.api->requestsReply = requests({accept ? "5:accepted@09:00" : "5:rejected@09:00"});
        auto handled = f.list->handle("5", accept);
        const auto error = test::runVoid(std::move(handled));
        QCOMPARE(f.api->plainNames(),
                 QStringList{QStringLiteral("handle 5 ") + (accept ? "accept" : "reject")});
        if (fails) {
            // Unlike a failed refresh, a refusal reaches the caller as an exception; the request
            // stays pending and nothing is loaded again.
            QVERIFY(test::failureAs<ApiException>(error));
            QCOMPARE(f.loads(), 1);
            QCOMPARE(f.shown(), QStringList{"5"});
            QVERIFY(f.list->state().valueOrNull()->at(0).isPending());
        } else {
            QVERIFY2(!error, qPrintable(test::describe(error)));
            QCOMPARE(f.loads(), 2);
            QVERIFY(!f.list->state().valueOrNull()->at(0).isPending());
        }
        // The follow-up starts only after the reload has finished.
        QStringList expected;
        if (accept && !fails) expected = {"friends after 2 loads", "conversations after 2 loads"};
        QCOMPARE(f.log, expected);
    }

    // A sign-out drops the list while an acceptance is answered or while
    // the list reloads after it: the friend and conversation lists of that
    // account are not asked for again.
    void anAcceptanceStopsOnceTheListIsGone_data() {
        QTest::addColumn<bool>("duringTheReload");
        QTest::newRow("gone before the service answers") << false;
        QTest::newRow("gone while the requests reload") << true;
    }
    void anAcceptanceStopsOnceTheListIsGone() {
        QFETCH(bool, duringTheReload);
        Fixture f;
        f.answer({"5:pending@09:00"});
        auto handled = f.list->handle("5", true);
        if (duringTheReload) {
            // Resolving the call resumes the acceptance within this statement, so the reload is
            // already open on the next line.
            f.api->pendingPlain()->result.resolve(true);
            QCOMPARE(f.loads(), 2);
        }
        f.list.reset();
        if (duringTheReload) {
            f.answer({"5:accepted@09:00"});
        } else {
            f.api->pendingPlain()->result.resolve(true);
        }
        // The task outlives its controller and has to end without an error.
        QVERIFY(!test::runVoid(std::move(handled)));
        QCOMPARE(f.log, QStringList());
        QCOMPARE(f.loads(), duringTheReload ? 2 : 1);
    }

    void quietReloadsKeepTheListOnFailure() {
        Fixture f;
        f.answer({"1:pending"});
        emit f.link->friendEvents();
        QVERIFY(f.list->state().isData());  // no loading for a quiet reload
        f.api->requestsCalls.last()->result.fail(refused());
        QVERIFY(f.list->state().isData());
        QCOMPARE(f.shown(), QStringList{"1"});
    }

    void theLinkReloadsTheList() {
        Fixture f;
        f.answer({});
        emit f.link->friendEvents();
        emit f.link->friendEvents();
        QCOMPARE(f.loads(), 3);  // not throttled
        // Call 0 was the first load, 1 and 2 belong to the two events. The older is answered
        // first, then the newest.
        f.api->requestsCalls[1]->result.resolve({});
        f.answer({"2:pending"});

        // Every reconnection reloads, without a throttle.
        emit f.link->connectionState(true);
        QCOMPARE(f.loads(), 4);
        emit f.link->connectionState(true);
        QCOMPARE(f.loads(), 4);
        // Only the step from offline to online loads. The repeated true above added nothing and
        // going offline adds nothing, so this pair makes one load.
        emit f.link->connectionState(false);
        emit f.link->connectionState(true);
        QCOMPARE(f.loads(), 5);

        // Resyncs: the first at once, then at most one per 30 s; a
        // reconnection does not count towards that.
        emit f.link->resyncSignal();
        QCOMPARE(f.loads(), 6);
        // At 29,999 ms the resync is still held back; one more millisecond makes 30,000 and lets
        // it through, so the limit itself counts as elapsed.
        f.clock.advance(29'999);
        emit f.link->resyncSignal();
        QCOMPARE(f.loads(), 6);
        f.clock.advance(1);
        emit f.link->resyncSignal();
        QCOMPARE(f.loads(), 7);
        f.answer({"3:pending", "2:pending"});
        QCOMPARE(f.list->state().valueOrNull()->size(), 2);
    }
};

// Nothing here needs a window, so the test runs with a core application only.
QTEST_GUILESS_MAIN(FriendRequestsControllerTest)
#include "friend_requests_controller_test.moc"

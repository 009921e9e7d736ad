/*
 * Checks the controller behind the friend list: visible and quiet reloads, remarks that wait until
 * a request is accepted, changes to a friend with their follow-ups, profiles, reports and
 * presence. A Fixture joins it to fake services, an in-memory preference store and a clock moved
 * by hand. Tests prepare stored remarks or replies, call start(), and then answer each open call
 * themselves or let a preset reply do it. Follow-up callbacks write to one ordered log, and the
 * number of fetches shows which events reached the service. Several tests destroy the controller
 * or switch the account between a call and its answer.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "core/utils/log_categories.h"
#include "features/contacts/friends_controller.h"
#include "features/contacts/pending_remark_store.h"
#include "support/fake_friend_api.h"
#include "support/fake_report_api.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeFriendApi;
using talvek::test::FakeMessageLink;
using talvek::test::FakeReportApi;

namespace {

const QString kMe = QStringLiteral("me");
// Computed from kMe while the program's globals are set up, so it has to stay below kMe in this
// file.
const QString kKey = PendingRemarkStore::keyFor(kMe);

// Leaving out the remark gives no remark at all, which is not the same as an empty one:
// remarksOf() shows "1:-" for the first and "1:" for the second.
Friend person(const QString& id, std::optional<QString> remark = std::nullopt) {
    Friend f;
    f.id = id;
    f.nickname = "nick " + id;
    f.remark = std::move(remark);
    f.isFriend = true;
    return f;
}

std::exception_ptr refused() {
    return std::make_exception_ptr(ApiException(QStringLiteral("操作失败")));
}

// "id:remark" for each friend, "id:-" without a remark.
QStringList remarksOf(const QList<Friend>& list) {
    QStringList out;
    for (const Friend& f : list) out.append(f.id + ":" + f.remark.value_or("-"));
    return out;
}

// Text that is not a JSON object comes out as an empty object. Comparing parsed objects also makes
// key order and spacing irrelevant.
QJsonObject objectOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The controller is built by start() and not by the constructor, so that a test can first store
// remarks, choose the account or preset replies that the first fetch will meet.
struct Fixture {
    ManualClock clock;
    std::shared_ptr<FakeFriendApi> api = std::make_shared<FakeFriendApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::shared_ptr<PreferenceStore> prefs = PreferenceStore::inMemory();
    // Works on the same preferences as prefs, so a test can write the raw text and read back what
    // the store made of it.
    std::shared_ptr<PendingRemarkStore> remarks = std::make_shared<PendingRemarkStore>(prefs);
    std::shared_ptr<FakeReportApi> reports = std::make_shared<FakeReportApi>();
    std::unique_ptr<FriendsController> list;
    // Read through the callback whenever the controller asks, so a test can change the account
    // while a fetch is open.
    std::optional<QString> signedIn = kMe;
    int added = 0;
    QStringList followUps;  // what a change asked of the rest, in order

    void start() {
        // The dependencies capture this and the clock's address; the fixture must stay in place
        // for as long as the controller lives.
        FriendsController::Deps deps;
        deps.api = api;
        deps.link = link;
        deps.remarks = remarks;
        deps.currentUserId = [this] { return signedIn; };
        deps.reports = reports;
        deps.clock = &clock;
        deps.onFriendAdded = [this] { ++added; };
        deps.remarkChanged = [this](const QString& id, const QString& remark) {
            followUps << "title " + id + "=" + remark;
        };
        deps.reloadConversations = [this] { return noteReload(); };
        deps.friendRemoved = [this](const QString& id) { followUps << "close chat " + id; };
        list = std::make_unique<FriendsController>(deps);
        list->attached();  // what the graph does: the first build starts
    }
    QCoro::Task<> noteReload() {
        // Notes how many friend fetches had been asked for when the conversations were to reload,
        // which exposes the order of the two.
        followUps << QStringLiteral("conversations after %1 fetches").arg(fetches());
        co_return;
    }
    // Starts one change about user "1".
    QCoro::Task<> change(const QString& what) {
        // A plain function that hands on the controller's own task. The caller holds that task, so
        // it can outlive the controller when a test resets the list.
        if (what == "remark") return list->setRemark("1", "Uno");
        if (what == "delete") return list->remove("1");
        if (what == "block") return list->block("1");
        if (what == "request") return list->sendRequest("1", QStringLiteral("hi"), "Uno");
        qFatal("unknown change %s", qPrintable(what));
    }
    // Has to be spelled out, because declaring the deleted copy constructor removes the implicit
    // default one.
    Fixture() = default;
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The same order as in the requests test: with the controller gone, the failures of the
        // calls still open have no list to land in.
        list.reset();
        api->failAllPending();
    }

    int fetches() const { return int(api->friendsCalls.size()); }
    // Answers the newest fetch only. A test with two open fetches reaches the older one through
    // friendsCalls and its index.
    void answer(const QList<Friend>& friends) { api->friendsCalls.last()->result.resolve(friends); }
    // Valid only while the state holds a list, so not before the first answer. The reference
    // points into the state; ask again after a reload.
    const QList<Friend>& current() const { return *list->state().valueOrNull(); }
};

}  // namespace

class FriendsControllerTest : public QObject {
    Q_OBJECT
private slots:
    void loadsAndRefreshesVisibly() {
        Fixture f;
        f.start();
        QVERIFY(f.list->state().isLoading());
        QVERIFY(!f.list->state().hasValue());
        f.answer({person("2"), person("1")});
        QVERIFY(f.list->state().isData());
        QCOMPARE(remarksOf(f.current()), (QStringList{"2:-", "1:-"}));  // the service's order

        auto refresh = f.list->refresh();
        QVERIFY(f.list->state().isLoading());
        QCOMPARE(f.list->state().valueOrNull()->size(), 2);  // the old list stays shown
        f.answer({person("3")});
        QVERIFY(!test::runVoid(std::move(refresh)));
        QCOMPARE(remarksOf(f.current()), QStringList{"3:-"});

        // The task ends without an exception in both cases, so a caller that wants to know whether
        // the refresh worked has to look at the state.
        refresh = f.list->refresh();
        f.api->friendsCalls.last()->result.fail(refused());
        QVERIFY(!test::runVoid(std::move(refresh)));  // the failure is the state's
        QVERIFY(f.list->state().hasError());
    }

    void aFailedFirstLoadIsAnError() {
        Fixture f;
        f.start();
        f.api->friendsCalls.last()->result.fail(refused());
        QVERIFY(f.list->state().hasError());
        // With no earlier list to keep, the error stands alone, unlike a refresh that fails later.
        QVERIFY(!f.list->state().hasValue());
    }

    void quietReloadsNeverShowLoadingNorErrors() {
        Fixture f;
        f.start();
        f.answer({person("1")});
        // A quiet reload leaves the state as data while it runs. When it fails, the old list stays
        // and neither the state nor the task carries the error.
        auto quiet = f.list->silentRefresh();
        QVERIFY(f.list->state().isData());
        f.api->friendsCalls.last()->result.fail(refused());
        QVERIFY(!test::runVoid(std::move(quiet)));
        QVERIFY(f.list->state().isData());
        QCOMPARE(remarksOf(f.current()), QStringList{"1:-"});

        quiet = f.list->silentRefresh();
        f.answer({person("1"), person("2")});
        QVERIFY(!test::runVoid(std::move(quiet)));
        QCOMPARE(f.current().size(), 2);
        QVERIFY(f.list->find("2"));
        QVERIFY(!f.list->find("9"));
    }

    // Each row goes through one first fetch: the stored text is in place, the friends arrive, and
    // the row tells which remark calls go out, what the list shows and what still waits.
    void pendingRemarks_data() {
        QTest::addColumn<QString>("stored");  // the preference text
        QTest::addColumn<QList<Friend>>("friends");
        QTest::addColumn<QStringList>("failing");  // ids whose remark call fails
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("left");  // what stays stored (JSON), "same": untouched

        QTest::newRow("not a friend yet: keeps waiting")
            << R"({"9":"Nine"})" << QList<Friend>{person("1")} << QStringList{} << QStringList{}
            << QStringList{"1:-"} << "same";
        QTest::newRow("applied trimmed")
            << R"({"1":"  Bob  "})" << QList<Friend>{person("1"), person("2")} << QStringList{}
            << QStringList{"remark 1 Bob"} << QStringList{"1:Bob", "2:-"} << "{}";
        QTest::newRow("blank: dropped without a call")
            << R"({"1":"   "})" << QList<Friend>{person("1")} << QStringList{} << QStringList{}
            << QStringList{"1:-"} << "{}";
        // A waiting remark is only a proposal: once the service has one for that friend, the
        // stored one is removed and no call is made.
        QTest::newRow("the service's remark wins")
            << R"({"1":"Mine"})" << QList<Friend>{person("1", "Theirs")} << QStringList{}
            << QStringList{} << QStringList{"1:Theirs"} << "{}";
        QTest::newRow("a blank service remark counts as none")
            << R"({"1":"Mine"})" << QList<Friend>{person("1", " ")} << QStringList{}
            << QStringList{"remark 1 Mine"} << QStringList{"1:Mine"} << "{}";
        // A refused call must not lose the remark. It stays in the store for a later fetch, and
        // the list does not show what the service did not take.
        QTest::newRow("failing call: stays stored, shown without")
            << R"({"1":"Bob"})" << QList<Friend>{person("1")} << QStringList{"1"}
            << QStringList{"remark 1 Bob"} << QStringList{"1:-"} << "same";
        // Calls follow the ids in the store (1, then 2), not the order of the list (2, then 1). 1
        // is taken and leaves the store, 2 is refused and stays, and 9 is no friend yet and stays
        // without a call.
        QTest::newRow("several, one failing, one waiting")
            << R"({"1":"A","2":"B","9":"C"})" << QList<Friend>{person("2"), person("1")}
            << QStringList{"2"} << QStringList{"remark 1 A", "remark 2 B"}
            << QStringList{"2:-", "1:A"} << R"({"2":"B","9":"C"})";
        QTest::newRow("a number stored as a remark is its text")
            << R"({"1":42})" << QList<Friend>{person("1")} << QStringList{}
            << QStringList{"remark 1 42"} << QStringList{"1:42"} << "{}";
        // The text breaks off inside a string. It is not overwritten, so the stored characters
        // stay exactly as they were.
        QTest::newRow("damaged store: nothing to apply, left in place")
            << "{\"1\":\"Bo" << QList<Friend>{person("1")} << QStringList{} << QStringList{}
            << QStringList{"1:-"} << "same";
        QTest::newRow("not an object: nothing to apply")
            << R"(["1","Bo"])" << QList<Friend>{person("1")} << QStringList{} << QStringList{}
            << QStringList{"1:-"} << "same";
    }
    void pendingRemarks() {
        QFETCH(QString, stored);
        QFETCH(QList<Friend>, friends);
        QFETCH(QStringList, failing);
        QFETCH(QString, left);
        Fixture f;
        // Must come before start(): friendsReply answers the first fetch at once, so the remarks
        // are already dealt with when start() returns.
        f.prefs->setValue(kKey, stored);
        f.api->plainAnswer = [failing](const QString& what) {
            // For "remark 1 Bob" the second word is the id "1", which decides whether this call
            // fails.
            return failing.contains(what.section(' ', 1, 1)) ? refused() : nullptr;
        };
        f.api->friendsReply = friends;
        f.start();
        QVERIFY(f.list->state().isData());
        QTEST(f.api->plainNames(), "calls");
        QTEST(remarksOf(f.current()), "shown");
        // "same" compares the text character by character; the other rows compare parsed objects,
        // since the store may write its JSON in another layout.
        if (left == "same") {
            QCOMPARE(f.prefs->string(kKey), stored);
        } else {
            QCOMPARE(objectOf(f.prefs->string(kKey)), objectOf(left));
        }
    }

    void aFailedRemarkIsRetriedByTheNextFetch() {
        Fixture f;
        f.remarks->put(kMe, "1", "Bob");
        bool fail = true;
        // Holds fail by reference, so setting it to false below changes the answer to later calls
        // without a new callback.
        f.api->plainAnswer = [&fail](const QString&) { return fail ? refused() : nullptr; };
        f.start();
        // Not accepted yet: however often the list is fetched, it waits.
        f.answer({person("2")});
        for (int i = 0; i < 3; ++i) {
            auto quiet = f.list->silentRefresh();
            f.answer({person("2")});
            QVERIFY(!test::runVoid(std::move(quiet)));
        }
        QVERIFY(f.api->plainCalls.isEmpty());
        QCOMPARE(f.remarks->all(kMe).value("1"), "Bob");

        // User 1 is now in the list, so the remark is tried for the first time. The refusal leaves
        // it stored and the friend shown without it.
        auto quiet = f.list->silentRefresh();
        f.answer({person("1"), person("2")});
        QVERIFY(!test::runVoid(std::move(quiet)));
        QCOMPARE(f.api->plainNames(), QStringList{"remark 1 Bob"});
        QCOMPARE(remarksOf(f.current()), (QStringList{"1:-", "2:-"}));
        QCOMPARE(f.remarks->all(kMe).value("1"), "Bob");

        fail = false;
        quiet = f.list->silentRefresh();
        f.answer({person("1"), person("2")});
        QVERIFY(!test::runVoid(std::move(quiet)));
        // The second entry is the retry: the same call goes out again because the refused remark
        // was still stored. Only its success empties the store.
        QCOMPARE(f.api->plainNames(), (QStringList{"remark 1 Bob", "remark 1 Bob"}));
        QCOMPARE(remarksOf(f.current()), (QStringList{"1:Bob", "2:-"}));
        QVERIFY(f.remarks->all(kMe).isEmpty());
    }

    // A remark waits for the account that typed it: another account on the
    // same copy of the program, which has the same user as a friend, never
    // sees it nor sends it. Whose list it is is settled when the fetch starts.
    void pendingRemarksStayWithTheirAccount() {
        Fixture f;
        f.api->plainAnswer = [](const QString&) { return std::exception_ptr(); };
        f.remarks->put("alice", "x", "R");
        f.signedIn = "bob";
        f.start();
        f.answer({person("x")});
        QVERIFY(f.api->plainCalls.isEmpty());
        QCOMPARE(remarksOf(f.current()), QStringList{"x:-"});
        QCOMPARE(f.remarks->all("alice").value("x"), "R");
        QVERIFY(f.remarks->all("bob").isEmpty());

        // Bob's fetch ending after Alice signed in applies none of hers.
        auto quiet = f.list->silentRefresh();
        // The account changes while the fetch is open. The remarks were chosen by who was signed
        // in at its start, so Alice's is not sent even though she is signed in when the answer
        // comes.
        f.signedIn = "alice";
        f.answer({person("x")});
        QVERIFY(!test::runVoid(std::move(quiet)));
        QVERIFY(f.api->plainCalls.isEmpty());

        // Alice's own list takes it.
        quiet = f.list->silentRefresh();
        f.answer({person("x")});
        QVERIFY(!test::runVoid(std::move(quiet)));
        QCOMPARE(f.api->plainNames(), QStringList{"remark x R"});
        QCOMPARE(remarksOf(f.current()), QStringList{"x:R"});
        QVERIFY(f.remarks->all("alice").isEmpty());
    }

    void theLinkReloadsTheList() {
        Fixture f;
        f.start();
        f.answer({person("1")});
        QCOMPARE(f.fetches(), 1);

        // Friend events are never throttled.
        emit f.link->friendEvents();
        emit f.link->friendEvents();
        QCOMPARE(f.fetches(), 3);
        f.answer({person("1")});
        // The older of the two event fetches is answered after the newer one, so answers may
        // arrive out of order.
        f.api->friendsCalls[1]->result.resolve({person("1")});

        // The first resync is never held back; the next within 30 s is.
        emit f.link->resyncSignal();
        QCOMPARE(f.fetches(), 4);
        f.answer({person("1")});
        // The clock now stands 1 s after the resync that was let through, well inside the 30 s.
        f.clock.advance(1000);
        emit f.link->resyncSignal();
        QCOMPARE(f.fetches(), 4);

        // Coming back online reloads at once, even a second after a reload;
        // staying online does not.
        emit f.link->connectionState(true);
        // This reload happens at 1 s and restarts the 30 s for resyncs, which the friend request
        // list does not do.
        QCOMPARE(f.fetches(), 5);
        f.answer({person("1")});
        emit f.link->connectionState(true);
        QCOMPARE(f.fetches(), 5);

        // The reconnection counted as an automatic reload: 30 s from it.
        f.clock.advance(29'000);
        emit f.link->resyncSignal();
        QCOMPARE(f.fetches(), 5);
        // Setting the wall clock back does not stop the reloads.
        f.clock.setWallTime(f.clock.now().addSecs(-3600));
        // At 31 s the full 30 s since the reconnection have passed. The wall clock now reads an
        // hour earlier, so measuring by it would have held this resync back.
        f.clock.advance(1000);
        emit f.link->resyncSignal();
        QCOMPARE(f.fetches(), 6);
        f.answer({person("1")});

        emit f.link->connectionState(false);
        emit f.link->connectionState(true);
        // Going offline and coming back add one fetch together, although the last one was only
        // just made: a reconnection is not throttled.
        QCOMPARE(f.fetches(), 7);
        f.answer({person("1"), person("2")});
        QCOMPARE(f.current().size(), 2);
    }

    void aFriendAppearingInAQuietReloadIsAnnounced() {
        Fixture f;
        f.start();
        f.answer({person("1")});
        QCOMPARE(f.added, 0);  // the first list announces nothing
        // Compared with the list before it, each answer brings: nobody new, 2 new, 1 gone, 3 new.
        // A friend who leaves is not announced, so the running total is 0, 1, 1, 2.
        const QList<QList<Friend>> answers{
            {person("1")}, {person("1"), person("2")}, {person("2")}, {person("3"), person("2")}};
        QList<int> announced;
        for (const auto& answer : answers) {
            emit f.link->friendEvents();
            f.answer(answer);
            announced.append(f.added);
        }
        QCOMPARE(announced, (QList<int>{0, 1, 1, 2}));
    }

    // Each change runs what makes the rest true again, after the service
    // took it: this list, the conversation list, the open chat.
    void changesRunTheirFollowUps_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("followUps");
        QTest::addColumn<int>("fetches");  // the first load included
        QTest::addColumn<QStringList>("shown");
        // The new remark is put into the list in memory: the count stays at 1, the first load
        // alone.
        QTest::newRow("remark: shown here and as the chat's title")
            << "remark"
            << "remark 1 Uno" << QStringList{"title 1=Uno"} << 1 << QStringList{"1:Uno", "2:-"};
        // The 2 stands for the first load and the reload, so the friend list was asked for before
        // the conversations. The chat closes last.
        QTest::newRow("delete: the lists reload, then the chat closes")
            << "delete"
            << "delete 1" << QStringList{"conversations after 2 fetches", "close chat 1"} << 2
            << QStringList{"2:-"};
        QTest::newRow("block: likewise")
            << "block"
            << "block 1" << QStringList{"conversations after 2 fetches", "close chat 1"} << 2
            << QStringList{"2:-"};
        // The remark is stored, then the reload finds user 1 with "Uno" already set by the
        // service. So no remark call follows, and sendRequest stays the only one.
        QTest::newRow("request: the remark waits, a quiet reload may apply it")
            << "request"
            << "sendRequest 1 hi" << QStringList{} << 2 << QStringList{"1:Uno", "2:-"};
    }
    void changesRunTheirFollowUps() {
        QFETCH(QString, change);
        QFETCH(QString, call);
        QFETCH(QStringList, shown);
        Fixture f;
        f.start();
        f.answer({person("1"), person("2")});
        f.api->plainAnswer = [](const QString&) { return nullptr; };
        // The service's list after the change; a remark it holds wins.
        f.api->friendsReply =
            change == "delete" || change == "block"
                ? QList<Friend>{person("2")}
                : QList<Friend>{person("1", change == "request" ? "Uno" : QString()), person("2")};
        const std::exception_ptr error = test::runVoid(f.change(change));
        QVERIFY2(!error, qPrintable(test::describe(error)));
        QCOMPARE(f.api->plainNames(), QStringList{call});
        QTEST(f.followUps, "followUps");
        QTEST(f.fetches(), "fetches");
        QCOMPARE(remarksOf(f.current()), shown);
    }

    void aRequestWithARemarkKeepsItUntilAccepted() {
        Fixture f;
        f.start();
        f.answer({person("2")});
        f.api->plainAnswer = [](const QString&) { return nullptr; };
        // The request ends without waiting for the quiet reload it started; that fetch is answered
        // further down. Without a greeting the call carries only the id.
        QVERIFY(!test::runVoid(f.list->sendRequest("1", std::nullopt, "Uno")));
        QCOMPARE(f.api->plainNames(), QStringList{"sendRequest 1"});
        QCOMPARE(f.remarks->all(kMe), (QMap<QString, QString>{{"1", "Uno"}}));
        f.answer({person("2")});  // not accepted yet: it keeps waiting
        QCOMPARE(f.remarks->all(kMe).value("1"), "Uno");

        // A refused request stores nothing; one without a remark neither.
        f.api->plainAnswer = [](const QString&) { return refused(); };
        // The remark is stored only after the service has taken the request, so a refusal leaves
        // nothing behind for user 3.
        QVERIFY(test::failureAs<ApiException>(test::runVoid(f.list->sendRequest("3", {}, "Tre"))));
        f.api->plainAnswer = [](const QString&) { return nullptr; };
        QVERIFY(!test::runVoid(f.list->sendRequest("4", QStringLiteral("hey"))));
        QCOMPARE(f.remarks->all(kMe).keys(), QStringList{"1"});
        QCOMPARE(f.fetches(), 2);  // only the request with a remark reloaded
    }

    void aRefusedChangeChangesNothing_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"remark", "delete", "block", "request"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void aRefusedChangeChangesNothing() {
        QFETCH(QString, change);
        Fixture f;
        f.start();
        // User 1 starts with the remark "Old", so the check below would notice "Uno" being shown
        // before the service agreed.
        f.answer({person("1", "Old"), person("2")});
        f.api->plainAnswer = [](const QString&) { return refused(); };
        QVERIFY(test::failureAs<ApiException>(test::runVoid(f.change(change))));
        QCOMPARE(f.followUps, QStringList());
        QCOMPARE(f.fetches(), 1);
        QCOMPARE(remarksOf(f.current()), (QStringList{"1:Old", "2:-"}));
        // Matters for "request", the one change that brings a remark to store.
        QVERIFY(f.remarks->all(kMe).isEmpty());
    }

    // A sign-out drops the list while the service is still answering (the
    // change itself, or the reload after it): the answer lands, and nothing
    // more is asked or stored for that account.
    void nothingFollowsOnceTheListIsGone_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("duringTheReload");
        for (const char* change : {"remark", "delete", "block", "request"})
            QTest::newRow(change) << QString::fromLatin1(change) << false;
        // Only these two changes have steps left after their reload (the conversations and the
        // chat), so only they are also stopped at that point.
        QTest::newRow("delete, gone during the reload") << "delete" << true;
        QTest::newRow("block, gone during the reload") << "block" << true;
    }
    void nothingFollowsOnceTheListIsGone() {
        QFETCH(QString, change);
        QFETCH(bool, duringTheReload);
        Fixture f;
        f.start();
        f.answer({person("1"), person("2")});
        QCoro::Task<> pending = f.change(change);
        if (duringTheReload) {
            // Lets the change through and stops at the second wait: the friend list has been asked
            // for again but not answered.
            f.api->pendingPlain()->result.resolve(true);
            QCOMPARE(f.fetches(), 2);
        }
        f.list.reset();
        if (duringTheReload) {
            f.answer({person("2")});
        } else {
            f.api->pendingPlain()->result.resolve(true);
        }
        // The task still runs to its end and reports success, since the service did take the
        // change. Only the steps that needed the controller are left out.
        QVERIFY(!test::runVoid(std::move(pending)));
        QCOMPARE(f.followUps, QStringList());
        QCOMPARE(f.fetches(), duringTheReload ? 2 : 1);
        QVERIFY(f.remarks->all(kMe).isEmpty());
    }

    void aProfileComesFromTheServiceOrTheList() {
        Fixture f;
        f.start();
        f.answer({person("1", "Uno")});
        Friend fresh = person("1", "Uno");
        fresh.signature = "new";

        auto profileOf = [&f](const QString& id, std::exception_ptr failure,
                              const Friend& answer = {}) {
            // The profile is asked for first, which puts its call at the end of detailCalls, where
            // the lines below answer or fail it.
            auto asked = f.list->profile(id);
            if (failure) {
                f.api->detailCalls.last()->result.fail(failure);
            } else {
                f.api->detailCalls.last()->result.resolve(answer);
            }
            // The result is an optional inside an optional: the outer one is empty if the task
            // failed, the inner one if there is no such profile. Both come out as none here.
            return test::run(std::move(asked)).value.value_or(std::nullopt);
        };
        // fresh differs from the list's record by its signature, so equality shows that the
        // service's answer was used.
        QVERIFY(profileOf("1", nullptr, fresh) == fresh);
        // The service cannot say: the list's record, or none for a stranger.
        QVERIFY(profileOf("1", refused()) == person("1", "Uno"));
        QVERIFY(!profileOf("9", refused()));
    }

    void aReportGoesToTheService() {
        Fixture f;
        f.start();
        QVERIFY(!test::runVoid(f.list->report("7", "spam", "")));
        f.reports->error = refused();
        // A report has no fallback: its failure reaches the caller. The fake notes the refused
        // report too, as reason, text and user id.
        QVERIFY(test::failureAs<ApiException>(test::runVoid(f.list->report("7", "other", "x"))));
        QCOMPARE(f.reports->reports, (QStringList{"spam||7", "other|x|7"}));
    }

    // A presence event changes that one friend's presence and fetches
    // nothing; hidden (null) is unknown, not offline.
    void presenceEventsChangeOneFriend() {
        Fixture f;
        f.start();
        f.answer({person("1"), person("2")});
        auto presence = [&] {
            QStringList out;
            for (const Friend& p : f.current())
                out << p.id + ":" + (!p.isOnline ? "?" : *p.isOnline ? "on" : "off");
            return out;
        };
        QCOMPARE(presence(), (QStringList{"1:?", "2:?"}));
        // The steps build on each other, so each expected list carries over the state before it.
        // The id may come as a number or as text, and a missing isOnline counts like null: 1 goes
        // from off back to unknown.
        const QList<std::pair<QString, QStringList>> steps{
            {R"({"userId": 2, "isOnline": true})", {"1:?", "2:on"}},
            {R"({"userId": "1", "isOnline": false})", {"1:off", "2:on"}},
            {R"({"userId": 2, "isOnline": null})", {"1:off", "2:?"}},
            {R"({"userId": 1})", {"1:?", "2:?"}},
            // Someone not listed, or nobody at all, changes nothing.
            {R"({"userId": 9, "isOnline": true})", {"1:?", "2:?"}},
            {R"({"isOnline": true})", {"1:?", "2:?"}},
        };
        for (const auto& [payload, expected] : steps) {
            emit f.link->presenceChanges(objectOf(payload));
            QCOMPARE(presence(), expected);
        }
        QCOMPARE(f.fetches(), 1);

        // While a visible refresh runs, its answer decides.
        detach(f.list->refresh(), lcUi);
        // This event arrives between the refresh and its answer. It must not end the loading
        // state, and the answer, which says offline, replaces whatever it brought.
        emit f.link->presenceChanges(objectOf(R"({"userId": 2, "isOnline": true})"));
        QVERIFY(f.list->state().isLoading());
        Friend online = person("2");
        online.isOnline = false;
        f.answer({person("1"), online});
        QCOMPARE(presence(), (QStringList{"1:?", "2:off"}));
    }

    void aDisposedListIgnoresLateAnswersAndTheLink() {
        Fixture f;
        f.start();
        // Keeps hold of the open call, so it can be answered after the controller is gone.
        auto first = f.api->friendsCalls.last();
        f.list.reset();
        first->result.resolve({person("1")});  // nothing left to set
        // The link still sends, but the destroyed controller no longer listens, so the count stays
        // at the first fetch.
        emit f.link->friendEvents();
        QCOMPARE(f.fetches(), 1);
    }
};

// The .moc include below has to stay: the class with Q_OBJECT is defined in this source file, so
// its generated code is compiled in here.
QTEST_GUILESS_MAIN(FriendsControllerTest)
#include "friends_controller_test.moc"

/*
 * Runs the group list controller against a fake service and checks segments, loading states, the
 * follow-ups of each change and answers that come late. A Fixture points the controller's
 * dependencies at a log, followUps, and starts the first load, which a test answers before the
 * list holds data. Answers are either given by hand on the calls the fake records, so that the
 * state between request and answer can be seen, or prepared beforehand. Changes are started by
 * name through start(), and test::runVoid() then takes the task to its end and returns its
 * exception, or null.
 */
#include <QJsonDocument>
#include <QTest>

#include "core/network/api_exception.h"
#include "features/groups/group_segments.h"
#include "features/groups/groups_controller.h"
#include "support/fake_group_api.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeGroupApi;

namespace {

// Decoded as the service would send it, so a missing role is a real one.
Group group(const QString& json) {
    // Invalid JSON does not fail here: Qt returns a null document, its object() is empty, and the
    // group is then built without any fields.
    return Group::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

// One group per segment and a few look-alikes, in the service's order.
QList<Group> sample() {
    // Expected split: 1 in segment 0, 2 and 5 in segment 1, the rest in segment 2. Each segment
    // has one name with "alpha" (1, 5 and 3), so a search that leaks into another segment shows
    // up. Group 5 gives its role under "role", not "myRole", and must still count as admin.
    return {
        group(R"({"id": "1", "name": "Team Alpha", "myRole": "owner"})"),
        group(R"({"id": "2", "name": "Book club", "myRole": "admin"})"),
        group(R"({"id": "3", "name": "alpha fans"})"),  // no role: joined
        group(R"({"id": "4", "name": "Hikers", "role": "member"})"),
        group(R"({"id": "5", "name": "ALPHA admins", "role": "admin"})"),
        group(R"({"id": "6", "name": "Owners", "myRole": "Owner"})"),  // case matters: joined
    };
}

// Keeps the order of the list, so comparing the result checks the order as well as the members.
QStringList idsOf(const QList<Group>& groups) {
    QStringList out;
    for (const Group& g : groups) out.append(g.id);
    return out;
}

std::exception_ptr refused() {
    return std::make_exception_ptr(ApiException(QStringLiteral("你不是该群成员")));
}

// Owns one controller and its fake service. The callbacks capture this fixture by pointer, so it
// must stay where it was built.
struct Fixture {
    // Held here as well as in the controller's dependencies, so the recorded calls can still be
    // answered after the list is reset.
    std::shared_ptr<FakeGroupApi> api = std::make_shared<FakeGroupApi>();
    std::unique_ptr<GroupsController> list;
    QStringList followUps;  // what a change asked of the rest, in order

    Fixture() {
        GroupsController::Deps deps;
        deps.api = api;
        deps.membersChanged = [this](const QString& id) { followUps << "members " + id; };
        deps.reloadConversations = [this](bool quiet) { return noteReload(quiet); };
        deps.leftGroup = [this](const QString& id) { followUps << "close chat " + id; };
        list = std::make_unique<GroupsController>(deps);
        list->attached();  // what the graph does: the first build starts
    }
    // Returns a task because the controller expects one to await. The log tells a quiet reload
    // from an ordinary one.
    QCoro::Task<> noteReload(bool quiet) {
        followUps << (quiet ? "conversations quietly" : "conversations");
        co_return;
    }
    // A copy's callbacks would go on writing to the followUps of the original.
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The controller goes first, so the failures that end the calls still open do not reach a
        // live list.
        list.reset();
        api->failAllPending();
    }
    // Answers the newest load only. With two in flight the earlier one stays open and has to be
    // resolved by its index.
    void answer(const QList<Group>& groups) { api->groupsCalls.last()->result.resolve(groups); }
};

}  // namespace

class GroupsControllerTest : public QObject {
    Q_OBJECT

    // Starts one change of group "g1" (create makes a group of "4").
    static QCoro::Task<> start(Fixture& f, const QString& change) {
        // Not a coroutine itself: the controller is called right here and its own task is
        // returned. A test can therefore look at the recorded call, or drop the list, as soon as
        // this returns.
        GroupsController* list = f.list.get();
        if (change == "create") return discard(list->create({"4"}, "G"));
        if (change == "invite") return discard(list->invite("g1", {"4", "5"}));
        if (change == "remove") return list->removeMember("g1", "4");
        if (change == "quit") return list->quit("g1");
        // qFatal ends the process, so no task has to be returned for an unknown name.
        qFatal("unknown change %s", qPrintable(change));
    }
    // Turns a task with a result into one without, so all changes can be run alike. The task is
    // taken by value to live in the coroutine's frame until it is done; an exception still passes
    // through the co_await.
    template <typename T>
    static QCoro::Task<> discard(QCoro::Task<T> task) {
        co_await std::move(task);
    }
    static std::exception_ptr run(Fixture& f, const QString& change) {
        return test::runVoid(start(f, change));
    }

private slots:
    void segmentsSplitByRoleAndSearchWithin_data() {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("created") << 0 << "" << QStringList{"1"};
        QTest::newRow("managed: admin only here") << 1 << "" << QStringList{"2", "5"};
        QTest::newRow("joined: missing and unknown roles") << 2 << "" << QStringList{"3", "4", "6"};
        QTest::newRow("any other index is joined") << 7 << "" << QStringList{"3", "4", "6"};
        QTest::newRow("negative index is joined") << -1 << "" << QStringList{"3", "4", "6"};
        // Groups 1 and 5 also match "ALPHA", but they belong to segments 0 and 1. Of 3, 4 and 6
        // only "alpha fans" matches.
        QTest::newRow("search ignores case, stays in segment") << 2 << "ALPHA" << QStringList{"3"};
        QTest::newRow("search in managed") << 1 << "alpha" << QStringList{"5"};
        QTest::newRow("match only in another segment") << 0 << "book" << QStringList{};
    }
    void segmentsSplitByRoleAndSearchWithin() {
        QFETCH(int, segment);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QCOMPARE(idsOf(groupsInSegment(sample(), segment, search)), shown);
    }

    void everyGroupFallsInExactlyOneSegment() {
        QStringList all;
        // A group in two segments would be listed twice and one in none would be missing, so the
        // single comparison below catches both.
        for (int i = 0; i < kGroupSegmentCount; ++i) all += idsOf(groupsInSegment(sample(), i, {}));
        all.sort();
        QCOMPARE(all, (QStringList{"1", "2", "3", "4", "5", "6"}));
    }

    void loadsInTheServicesOrder() {
        Fixture f;
        QVERIFY(f.list->state().isLoading());
        f.answer(sample());
        QVERIFY(f.list->state().isData());
        QCOMPARE(idsOf(*f.list->state().valueOrNull()),
                 (QStringList{"1", "2", "3", "4", "5", "6"}));
    }

    void refreshShowsLoadingNotTheOldList() {
        Fixture f;
        f.answer(sample());
        auto refresh = f.list->refresh();
        QVERIFY(f.list->state().isLoading());
        QVERIFY(!f.list->state().hasValue());  // the old list is not shown meanwhile
        // The first load and the refresh: the request is recorded before its task is awaited.
        QCOMPARE(f.api->groupsCalls.size(), 2);
        f.answer({group(R"({"id": "9"})")});
        QVERIFY(!test::runVoid(std::move(refresh)));
        QCOMPARE(idsOf(*f.list->state().valueOrNull()), QStringList{"9"});
    }

    void failuresAreErrorsAndRetryPassesThroughLoading() {
        Fixture f;
        f.api->groupsCalls.last()->result.fail(
            std::make_exception_ptr(ApiException(QStringLiteral("网络异常"))));
        QVERIFY(f.list->state().hasError());
        QVERIFY(!f.list->state().hasValue());

        auto retry = f.list->refresh();
        QVERIFY(f.list->state().isLoading());
        QVERIFY(!f.list->state().hasError());
        f.answer(sample());
        QVERIFY(!test::runVoid(std::move(retry)));  // the outcome is the state's
        QVERIFY(f.list->state().isData());

        // A failed refresh after data drops the list too: the retry view shows.
        retry = f.list->refresh();
        f.api->groupsCalls.last()->result.fail(
            std::make_exception_ptr(ApiException(QStringLiteral("网络异常"))));
        // The refresh task ends without an exception although the load failed. A caller learns of
        // the failure from the state alone.
        QVERIFY(!test::runVoid(std::move(retry)));
        QVERIFY(f.list->state().hasError());
        QVERIFY(!f.list->state().hasValue());
    }

    // Each change runs what makes the rest true again: the group's cached
    // members, this list, the conversation list, the open chat.
    void changesRunTheirFollowUps_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("followUps");
        QTest::addColumn<int>("groupLoads");  // the first load included
        QTest::newRow("create: both lists reload, unwaited")
            << "create" << QStringList{"conversations quietly"} << 2;
        QTest::newRow("invite: the members reload") << "invite" << QStringList{"members g1"} << 1;
        QTest::newRow("remove: the members reload") << "remove" << QStringList{"members g1"} << 1;
        QTest::newRow("quit: the chat closes, then both lists reload")
            << "quit" << QStringList{"close chat g1", "conversations"} << 2;
    }
    void changesRunTheirFollowUps() {
        QFETCH(QString, change);
        Fixture f;
        f.answer(sample());
        // A null exception means the service accepted the change; the refusal test returns a real
        // one through the same hook.
        f.api->plainAnswer = [](const QString&) { return nullptr; };
        f.api->createAnswer = [](const QStringList&, const QString&) {
            return std::optional<Group>(group(R"({"id": "g1", "name": "G"})"));
        };
        // Prepared for the reloads after create and quit, which no test line answers by hand. The
        // first load was already answered above.
        f.api->groupsReply = sample();
        const std::exception_ptr error = run(f, change);
        QVERIFY2(!error, qPrintable(test::describe(error)));
        QTEST(f.followUps, "followUps");
        // The cast matters: QTEST needs the exact type of the column, and size() is not an int.
        QTEST(int(f.api->groupsCalls.size()), "groupLoads");
        QVERIFY(f.list->state().isData());
    }

    void aRefusedChangeRunsNoFollowUp_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"create", "invite", "remove", "quit"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void aRefusedChangeRunsNoFollowUp() {
        QFETCH(QString, change);
        Fixture f;
        f.answer(sample());
        f.api->plainAnswer = [](const QString&) { return refused(); };
        QCoro::Task<> pending = start(f, change);
        // The create call does not go through plainAnswer, so it is failed by hand while its task
        // waits.
        if (change == "create") f.api->createCalls.last()->result.fail(refused());
        QVERIFY(test::failureAs<ApiException>(test::runVoid(std::move(pending))));
        QCOMPARE(f.followUps, QStringList());
        QCOMPARE(f.api->groupsCalls.size(), 1);
        QCOMPARE(idsOf(*f.list->state().valueOrNull()).size(), 6);
    }

    // A sign-out drops the list while the service is still answering: the
    // answer lands, and nothing more is asked for that account.
    void nothingFollowsOnceTheListIsGone_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"create", "invite", "remove", "quit"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void nothingFollowsOnceTheListIsGone() {
        QFETCH(QString, change);
        Fixture f;
        f.answer(sample());
        QCoro::Task<> pending = start(f, change);
        // The change is still waiting for the service and goes on after its controller is
        // destroyed, so the steps after the answer cannot count on the controller being there.
        f.list.reset();
        if (change == "create") {
            f.api->createCalls.last()->result.resolve(group(R"({"id": "g1"})"));
        } else {
            f.api->pendingPlain()->result.resolve(true);
        }
        QVERIFY(!test::runVoid(std::move(pending)));
        QCOMPARE(f.followUps, QStringList());
        QCOMPARE(f.api->groupsCalls.size(), 1);
    }

    void aLaterRefreshWinsOverAnEarlierOne() {
        Fixture f;
        f.answer(sample());
        auto first = f.list->refresh();
        auto second = f.list->refresh();
        f.api->groupsCalls.last()->result.resolve({group(R"({"id": "new"})")});
        // Call 0 is the first load, 1 the first refresh and 2 the second. The older answer arrives
        // last and must not replace "new"; both tasks still end without an exception.
        f.api->groupsCalls[1]->result.resolve({group(R"({"id": "old"})")});
        QVERIFY(!test::runVoid(std::move(first)));
        QVERIFY(!test::runVoid(std::move(second)));
        QCOMPARE(idsOf(*f.list->state().valueOrNull()), QStringList{"new"});
    }
};

QTEST_GUILESS_MAIN(GroupsControllerTest)
#include "groups_controller_test.moc"

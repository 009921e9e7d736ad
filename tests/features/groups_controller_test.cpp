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
    return Group::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

// One group per segment and a few look-alikes, in the service's order.
QList<Group> sample() {
    return {
        group(R"({"id": "1", "name": "Team Alpha", "myRole": "owner"})"),
        group(R"({"id": "2", "name": "Book club", "myRole": "admin"})"),
        group(R"({"id": "3", "name": "alpha fans"})"),  // no role: joined
        group(R"({"id": "4", "name": "Hikers", "role": "member"})"),
        group(R"({"id": "5", "name": "ALPHA admins", "role": "admin"})"),
        group(R"({"id": "6", "name": "Owners", "myRole": "Owner"})"),  // case matters: joined
    };
}

QStringList idsOf(const QList<Group>& groups) {
    QStringList out;
    for (const Group& g : groups) out.append(g.id);
    return out;
}

struct Fixture {
    std::shared_ptr<FakeGroupApi> api = std::make_shared<FakeGroupApi>();
    std::unique_ptr<GroupsController> list;

    Fixture() {
        list = std::make_unique<GroupsController>(GroupsController::Deps{api});
        list->attached();  // what the graph does: the first build starts
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        list.reset();
        api->failAllPending();
    }
    void answer(const QList<Group>& groups) { api->groupsCalls.last()->result.resolve(groups); }
};

}  // namespace

class GroupsControllerTest : public QObject {
    Q_OBJECT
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
        QVERIFY(!test::runVoid(std::move(retry)));
        QVERIFY(f.list->state().hasError());
        QVERIFY(!f.list->state().hasValue());
    }

    void aLaterRefreshWinsOverAnEarlierOne() {
        Fixture f;
        f.answer(sample());
        auto first = f.list->refresh();
        auto second = f.list->refresh();
        f.api->groupsCalls.last()->result.resolve({group(R"({"id": "new"})")});
        f.api->groupsCalls[1]->result.resolve({group(R"({"id": "old"})")});
        QVERIFY(!test::runVoid(std::move(first)));
        QVERIFY(!test::runVoid(std::move(second)));
        QCOMPARE(idsOf(*f.list->state().valueOrNull()), QStringList{"new"});
    }
};

QTEST_GUILESS_MAIN(GroupsControllerTest)
#include "groups_controller_test.moc"

#include <QTest>

#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "state/account_reset.h"
#include "state/contacts_providers.h"
#include "state/groups_providers.h"
#include "state/platform_providers.h"
#include "support/fake_group_api.h"

using namespace talvek;
using talvek::test::FakeGroupApi;

namespace {

GroupMemberBrief brief(const QString& id) {
    GroupMemberBrief b;
    b.id = id;
    b.name = "n" + id;
    return b;
}

// The group providers over scripted calls (nothing else is created: the
// sign-out reset leaves providers never used alone).
struct Fixture {
    ManualClock clock;
    std::shared_ptr<FakeGroupApi> groups = std::make_shared<FakeGroupApi>();
    std::unique_ptr<Graph> graph;

    Fixture() {
        graph = std::make_unique<Graph>(std::vector<Override>{
            preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory()),
            clockProvider.overrideWithValue(&clock),
            groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groups)),
        });
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        graph.reset();
        groups->failAllPending();
    }
    int calls() const {
        return int(groups->detailCalls.size() + groups->membersCalls.size() +
                   groups->briefsCalls.size());
    }
};

}  // namespace

class GroupsProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void aBlankIdMakesNoCall_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral(" \t ");
    }
    void aBlankIdMakesNoCall() {
        QFETCH(QString, id);
        Fixture f;
        QObject view;
        auto a = f.graph->watch(&view, groupDetailProvider(id), [] {});
        auto b = f.graph->watch(&view, groupMembersProvider(id), [] {});
        auto c = f.graph->watch(&view, groupMemberAvatarsProvider(id), [] {});
        QCOMPARE(f.calls(), 0);
        const auto detail = f.graph->read(groupDetailProvider(id));
        QVERIFY(detail.isData());
        QVERIFY(!*detail.valueOrNull());
        QVERIFY(f.graph->read(groupMembersProvider(id)).valueOrNull()->isEmpty());
        QVERIFY(f.graph->read(groupMemberAvatarsProvider(id)).valueOrNull()->isEmpty());
    }

    void detailAndMembersGoWhenUnwatchedTheAvatarsStay() {
        Fixture f;
        f.groups->membersReplies["g"] = {};
        f.groups->briefsReplies["g"] = {brief("1"), brief("2")};
        f.groups->detailReplies["g"] = std::nullopt;
        {
            QObject view;
            auto a = f.graph->watch(&view, groupDetailProvider("g"), [] {});
            auto b = f.graph->watch(&view, groupMembersProvider("g"), [] {});
            auto c = f.graph->watch(&view, groupMemberAvatarsProvider("g"), [] {});
            QCOMPARE(f.calls(), 3);
        }
        f.graph->flush();
        QVERIFY(!f.graph->exists(groupDetailProvider("g")));
        QVERIFY(!f.graph->exists(groupMembersProvider("g")));
        QVERIFY(f.graph->exists(groupMemberAvatarsProvider("g")));

        // A second avatar of the group draws from the loaded collage.
        QObject again;
        auto c = f.graph->watch(&again, groupMemberAvatarsProvider("g"), [] {});
        auto m = f.graph->watch(&again, groupMembersProvider("g"), [] {});
        QCOMPARE(f.groups->briefsCalls.size(), 1);
        QCOMPARE(f.groups->membersCalls.size(), 2);
        QCOMPARE(f.graph->read(groupMemberAvatarsProvider("g")).valueOrNull()->size(), 2);
    }

    void invalidatingAGroupReloadsItsViewsOnly() {
        Fixture f;
        f.groups->briefsReplies["g"] = {brief("1")};
        f.groups->briefsReplies["h"] = {brief("2")};
        QObject view;
        int seen = 0;
        auto a = f.graph->watch(&view, groupMemberAvatarsProvider("g"), [&] { ++seen; });
        auto b = f.graph->watch(&view, groupMemberAvatarsProvider("h"), [] {});
        f.groups->briefsReplies["g"] = {brief("1"), brief("3")};

        invalidateGroupData(*f.graph, "g");
        f.graph->flush();
        QCOMPARE(FakeGroupApi::argumentsOf(f.groups->briefsCalls), (QStringList{"g", "h", "g"}));
        QCOMPARE(f.graph->read(groupMemberAvatarsProvider("g")).valueOrNull()->size(), 2);
        QVERIFY(seen > 0);  // the watcher heard of the fresh entry
    }

    void signingOutDropsTheListAndTheTabStateButNotTheFamilies() {
        Fixture f;
        f.groups->briefsReplies["g"] = {brief("1")};
        f.graph->notifier(groupsProvider);
        f.groups->groupsCalls.last()->result.resolve({});
        f.graph->notifier(groupsTabProvider)->set(2);
        f.graph->notifier(groupSearchProvider)->set("abc");
        QObject view;
        auto a = f.graph->watch(&view, groupMemberAvatarsProvider("g"), [] {});

        resetAccountScopedState(*f.graph);
        f.graph->flush();

        QCOMPARE(f.graph->read(groupsTabProvider), 0);
        QCOMPARE(f.graph->read(groupSearchProvider), QString());
        QVERIFY(f.graph->read(groupsProvider).isLoading());
        QCOMPARE(f.groups->groupsCalls.size(), 2);
        QCOMPARE(f.groups->briefsCalls.size(), 1);  // the collage survives
    }
};

QTEST_GUILESS_MAIN(GroupsProvidersTest)
#include "groups_providers_test.moc"

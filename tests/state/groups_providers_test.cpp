/*
 * Watches the providers of group details, members, avatar collages and the group list over a fake
 * API, and checks when they load, are dropped, or load again. The first three are families with
 * one entry per group id. Replies are mostly laid down before a provider is watched, so the number
 * of recorded calls tells what was loaded. The collage is at the centre: it stays when unwatched,
 * and a fresh member list or group list makes it reload when the two no longer fit.
 */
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

GroupMember member(const QString& id) {
    GroupMember m;
    m.id = id;
    m.nickname = "n" + id;
    return m;
}

Group group(const QString& id, qint64 memberCount) {
    Group g;
    g.id = id;
    g.memberCount = memberCount;
    return g;
}

// Ids "1" to "n"; the named ones left out.
QStringList ids(int n, const QStringList& without = {}) {
    // n is the highest id, not the length: ids(3, {"2"}) gives "1" and "3".
    QStringList out;
    for (int i = 1; i <= n; ++i) {
        if (!without.contains(QString::number(i))) out << QString::number(i);
    }
    return out;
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
        // Open calls are failed only after the graph is gone; the fixture's own pointer keeps the
        // fake alive until then.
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
        // valueOrNull points at the value, and the value is itself an optional: the pointer is set
        // because the state is data, and the optional in it is empty.
        QVERIFY(!*detail.valueOrNull());
        QVERIFY(f.graph->read(groupMembersProvider(id)).valueOrNull()->isEmpty());
        QVERIFY(f.graph->read(groupMemberAvatarsProvider(id)).valueOrNull()->isEmpty());
    }

    void detailAndMembersGoWhenUnwatchedTheAvatarsStay() {
        Fixture f;
        // An empty member list doesn't make a collage reload, so this reply can't cause the extra
        // avatar call that the count below rules out.
        f.groups->membersReplies["g"] = {};
        f.groups->briefsReplies["g"] = {brief("1"), brief("2")};
        f.groups->detailReplies["g"] = std::nullopt;
        {
            // The view and its subscriptions end with this block, which leaves all three providers
            // unwatched; after the flush that follows, those that don't stay are gone.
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
        // The members provider was dropped with the first view, so the new watch had to load
        // again: two calls against one for the collage.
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
        // Changed before the invalidation, so a reload shows as two entries where the first load
        // gave one.
        f.groups->briefsReplies["g"] = {brief("1"), brief("3")};

        invalidateGroupData(*f.graph, "g");
        f.graph->flush();
        // The second "g" is the reload; "h" being asked for once shows that the other group's
        // entry was left alone.
        QCOMPARE(FakeGroupApi::argumentsOf(f.groups->briefsCalls), (QStringList{"g", "h", "g"}));
        QCOMPARE(f.graph->read(groupMemberAvatarsProvider("g")).valueOrNull()->size(), 2);
        QVERIFY(seen > 0);  // the watcher heard of the fresh entry
    }

    // Someone joined or left through another client: whatever tells this
    // client the group's members afresh drops a collage that no longer fits.
    void aMemberListThatDisagreesReloadsTheCollage_data() {
        QTest::addColumn<QStringList>("drawn");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("the same three") << ids(3) << ids(3) << false;
        QTest::newRow("the same in another order") << ids(3) << QStringList{"3", "1", "2"} << false;
        QTest::newRow("one left") << ids(3) << ids(3, {"2"}) << true;
        QTest::newRow("one joined") << ids(2) << ids(3) << true;
        // The length is the same, so comparing sizes alone would miss this change.
        QTest::newRow("one left, another joined") << ids(3) << QStringList{"1", "2", "4"} << true;
        // A collage draws at most nine, so ten members with all nine drawn ones among them still
        // fit it.
        QTest::newRow("a tenth joined a full collage") << ids(9) << ids(10) << false;
        // Ids 1 to 11 without 4 are ten members, enough to fill a collage, but the drawn 4 is no
        // longer among them.
        QTest::newRow("one of the nine drawn left") << ids(9) << ids(11, {"4"}) << true;
        QTest::newRow("one not drawn left") << ids(9) << ids(11, {"10"}) << false;
        QTest::newRow("an empty list says nothing") << ids(3) << QStringList{} << false;
    }
    void aMemberListThatDisagreesReloadsTheCollage() {
        QFETCH(QStringList, drawn);
        QFETCH(QStringList, members);
        QFETCH(bool, reloads);
        Fixture f;
        for (const QString& id : drawn) f.groups->briefsReplies["g"].append(brief(id));
        for (const QString& id : members) f.groups->membersReplies["g"].append(member(id));
        QObject avatar;
        auto a = f.graph->watch(&avatar, groupMemberAvatarsProvider("g"), [] {});
        // From here on a load gives the single id "fresh", so the first id shown tells a reloaded
        // collage from the kept one.
        f.groups->briefsReplies["g"] = {brief("fresh")};

        {
            QObject panel;
            auto m = f.graph->watch(&panel, groupMembersProvider("g"), [] {});
            f.graph->flush();
        }
        // The panel is closed by now, so this flush settles the collage with the avatar as its
        // only watcher.
        f.graph->flush();
        QCOMPARE(f.groups->briefsCalls.size(), reloads ? 2 : 1);
        const auto collage = f.graph->read(groupMemberAvatarsProvider("g"));
        const auto* shown = collage.valueOrNull();
        QVERIFY(shown);
        QCOMPARE(shown->first().id, reloads ? QStringLiteral("fresh") : drawn.first());
    }

    void aGroupsListWhoseCountDisagreesReloadsTheCollage_data() {
        QTest::addColumn<int>("drawn");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("same count") << 3 << 3 << false;
        QTest::newRow("one fewer") << 3 << 2 << true;
        QTest::newRow("one more") << 3 << 4 << true;
        // The count is held against the drawn number up to nine: 12 becomes 9 and fits, while 8 in
        // the next row stays 8 and doesn't.
        QTest::newRow("twelve members, nine drawn") << 9 << 12 << false;
        QTest::newRow("down to eight from a full collage") << 9 << 8 << true;
        // A count of 0 is taken as no information and not as an empty group.
        QTest::newRow("no count in the reply") << 3 << 0 << false;
    }
    void aGroupsListWhoseCountDisagreesReloadsTheCollage() {
        QFETCH(int, drawn);
        QFETCH(int, count);
        QFETCH(bool, reloads);
        Fixture f;
        for (const QString& id : ids(drawn)) f.groups->briefsReplies["g"].append(brief(id));
        QObject avatar;
        auto a = f.graph->watch(&avatar, groupMemberAvatarsProvider("g"), [] {});

        f.groups->groupsReply = QList<Group>{group("g", count), group("h", 5)};
        f.graph->notifier(groupsProvider);
        f.graph->flush();
        QCOMPARE(f.groups->briefsCalls.size(), reloads ? 2 : 1);
        // A group whose collage was never drawn is not loaded for it.
        QVERIFY(!f.graph->exists(groupMemberAvatarsProvider("h")));
    }

    void signingOutDropsTheListAndTheTabStateButNotTheFamilies() {
        Fixture f;
        f.groups->briefsReplies["g"] = {brief("1")};
        f.graph->notifier(groupsProvider);
        // No groupsReply is set here, so the call stays open until it is answered by hand.
        f.groups->groupsCalls.last()->result.resolve({});
        f.graph->notifier(groupsTabProvider)->set(2);
        f.graph->notifier(groupSearchProvider)->set("abc");
        QObject view;
        auto a = f.graph->watch(&view, groupMemberAvatarsProvider("g"), [] {});

        resetAccountScopedState(*f.graph);
        f.graph->flush();

        QCOMPARE(f.graph->read(groupsTabProvider), 0);
        QCOMPARE(f.graph->read(groupSearchProvider), QString());
        // The new list's call has had no answer, so it is still loading.
        QVERIFY(f.graph->read(groupsProvider).isLoading());
        QCOMPARE(f.groups->groupsCalls.size(), 2);
        QCOMPARE(f.groups->briefsCalls.size(), 1);  // the collage survives
    }
};

QTEST_GUILESS_MAIN(GroupsProvidersTest)
#include "groups_providers_test.moc"

// The group member dialog and the invitation: who sees what, who may remove
// whom, removing and inviting, and that every view of the group reloads
// after a change.

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/groups/views/group_members_dialog.h"
#include "features/groups/views/invite_members_dialog.h"
#include "features/groups/views/member_tiles.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/groups_providers.h"
#include "support/fake_group_api.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Collects visible toasts of one kind only, so a success toast and an error toast never mix in one
// result. Tests compare the whole list, which also catches a toast shown twice. A test of a
// failure has to pass true, or the error toast it looks for is left out.
QStringList toasts(QWidget* window, bool errors = false) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible() && t->isError() == errors) out << t->message();
    }
    return out;
}

GroupMember member(const QString& id, const QString& name, GroupRole role = GroupRole::member) {
    GroupMember m;
    m.id = id;
    m.nickname = name;
    m.role = role;
    return m;
}

// The nickname is the same for every id, so the signed-in user can match a member of kGroup by id
// only. signedIn("m1") is Max's entry although the nickname here is "Me".
User signedIn(const QString& id) {
    User u;
    u.id = id;
    u.nickname = QStringLiteral("Me");
    return u;
}

// The dialog of group g1 over a window, signed in as `me`.
struct Members {
    // Declared before the fixture because members are initialised in this order and the fixture's
    // provider override takes a copy of this pointer. Destruction runs the other way: the window
    // goes first, with the dialogs in it, then the fixture with the graph they read, then the
    // fake.
    std::shared_ptr<FakeGroupApi> groups = std::make_shared<FakeGroupApi>();
    ViewFixture f;
    QWidget window;
    GroupMembersDialog* dialog = nullptr;

    // The fake is passed as a pointer to GroupApi, the type the override holds, while `groups`
    // keeps the concrete type for scripting replies and reading calls. Clock, session and friends
    // are all set up before any dialog is opened, so a test only has to prepare the group's
    // replies and call open().
    explicit Members(const QString& me, const QList<Friend>& friends = {})
        : f({}, signedIn(me),
            {groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groups))}) {
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        window.show();
        f.graph->read(authControllerProvider);
        f.graph->notifier(friendsProvider);
        f.answerFriends(friends);
    }
    // This body runs before any member is destroyed, so whatever still waits on an unanswered call
    // is settled while the window and the graph exist.
    ~Members() { groups->failAllPending(); }
    void open() { dialog = GroupMembersDialog::open(*f.graph, &window, QStringLiteral("g1")); }
    // Answers just the calls that have no result yet, since a call that already failed must not be
    // resolved again. In the retry test the first call has failed and the second is pending, so
    // only the second gets the list. The flush then brings the new state to the dialog.
    void answerMembers(const QList<GroupMember>& list) {
        for (auto& c : groups->membersCalls) {
            if (!c->result.isReady()) c->result.resolve(list);
        }
        f.graph->flush();
    }
    QStringList names() const {
        QStringList out;
        for (MemberTile* t : dialog->tiles()) out << t->member().nickname;
        return out;
    }
    // The names that carry a remove badge.
    QStringList removable() const {
        QStringList out;
        for (MemberTile* t : dialog->tiles()) {
            if (t->removeBadge()) out << t->member().nickname;
        }
        return out;
    }
    // Finds the tile by nickname in what the dialog shows now and gives null when there is none.
    // Callers use the result directly, so the name has to be on screen. Look the tile up again
    // after a reload instead of keeping the pointer, because the tiles follow the member list.
    MemberTile* tile(const QString& name) const {
        for (MemberTile* t : dialog->tiles()) {
            if (t->member().nickname == name) return t;
        }
        return nullptr;
    }
};

// The order counts: tests compare names in this order and take Max out by his index, 3. There are
// two administrators so that one of them can be signed in and still have another to manage.
const QList<GroupMember> kGroup{
    member("o1", "Olga", GroupRole::owner),
    member("a1", "Ada", GroupRole::admin),
    member("a2", "Abe", GroupRole::admin),
    member("m1", "Max"),
    member("m2", "Mia"),
};

// What a group avatar draws of these members, as the service gives it.
QList<GroupMemberBrief> briefsOf(const QList<GroupMember>& members) {
    QList<GroupMemberBrief> out;
    for (const GroupMember& m : members) out.append(GroupMemberBrief{m.id, m.nickname, m.avatar});
    return out;
}

}  // namespace

class GroupMembersDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    void whoMayRemoveWhom() {
        struct Case {
            const char* name;
            GroupMember target;
            bool canManage;
            bool manageMode;
            bool removable;
        };
        // Each row after the first changes one thing from it, either the target or one of the two
        // flags, so a failing row points at a single condition. The signed-in id is "me"
        // throughout, which makes the fourth row the user's own entry, refused even though it is
        // an administrator's.
        const QList<Case> cases{
            {"a member, by a manager in manage mode", member("m1", "Max"), true, true, true},
            {"an administrator, likewise", member("a2", "Abe", GroupRole::admin), true, true, true},
            {"never the owner", member("o1", "Olga", GroupRole::owner), true, true, false},
            {"never oneself", member("me", "Me", GroupRole::admin), true, true, false},
            {"not outside manage mode", member("m1", "Max"), true, false, false},
            {"not by a plain member", member("m1", "Max"), false, true, false},
        };
        for (const Case& c : cases)
            QVERIFY2(memberRemovable(c.target, "me", c.canManage, c.manageMode) == c.removable,
                     c.name);

        struct Manage {
            const char* name;
            QList<GroupMember> members;
            bool can;
        };
        // The role is looked up by id in the list. In the fourth row there is an owner, but with
        // id "x", so "me" is not found and may not manage. In the last row "me" is there twice,
        // and the plain member entry in front wins over the owner entry behind it.
        const QList<Manage> manages{
            {"owner", {member("me", "Me", GroupRole::owner)}, true},
            {"administrator", {member("me", "Me", GroupRole::admin)}, true},
            {"member", {member("me", "Me")}, false},
            {"not in the list", {member("x", "X", GroupRole::owner)}, false},
            {"the first entry decides",
             {member("me", "Me"), member("me", "Me", GroupRole::owner)},
             false},
        };
        for (const Manage& m : manages) QVERIFY2(canManageGroup(m.members, "me") == m.can, m.name);
    }

    void aPlainMemberSeesTagsAndTheInviteTileOnly() {
        Members t(QStringLiteral("m1"));
        // With the reply in place before open(), the member list is there at once and the grid can
        // be checked without a flush. Tests that want the loading state leave the reply out.
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        t.open();
        QCOMPARE(t.dialog->shows(), GroupMembersDialog::Shows::grid);
        QCOMPARE(t.dialog->title(), QStringLiteral("群成员（5）"));
        QCOMPARE(t.names(), (QStringList{"Olga", "Ada", "Abe", "Max", "Mia"}));
        QStringList tags;
        // Plain members give an empty string instead of being skipped, so the tags stay in step
        // with the names: five tiles, five entries, the last two empty.
        for (MemberTile* tile : t.dialog->tiles()) tags << tile->roleText();
        QCOMPARE(tags, (QStringList{"群主", "管理员", "管理员", "", ""}));
        QVERIFY(!t.dialog->manageButton()->isVisibleTo(t.dialog));
        QVERIFY(t.dialog->inviteTile());
        // Manage mode cannot be forced on.
        t.dialog->setManageMode(true);
        QVERIFY(!t.dialog->manageMode());
        QVERIFY(t.removable().isEmpty());
        QVERIFY(t.dialog->inviteTile());
    }

    void anAdministratorManagesEveryoneButTheOwnerAndThemselves() {
        // Ada is signed in as an administrator. Of the five members Olga drops out as the owner
        // and Ada as the user herself, which leaves Abe, Max and Mia, so one administrator can
        // remove another.
        Members t(QStringLiteral("a1"));
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        t.open();
        QPushButton* manage = t.dialog->manageButton();
        QVERIFY(manage->isVisibleTo(t.dialog));
        QCOMPARE(manage->text(), QStringLiteral("管理"));
        QVERIFY(t.removable().isEmpty());
        manage->click();
        QCOMPARE(manage->text(), QStringLiteral("完成"));
        QCOMPARE(t.removable(), (QStringList{"Abe", "Max", "Mia"}));
        // The invite tile and the remove badges take turns: entering manage mode hides the tile
        // and shows the badges, and leaving it puts both back.
        QVERIFY(!t.dialog->inviteTile());
        manage->click();
        QVERIFY(t.removable().isEmpty());
        QVERIFY(t.dialog->inviteTile());
    }

    void loadingFailureAndRetry() {
        // No reply is prepared for g1, so the first request stays open and the loading state can
        // be seen. The test then settles each request by hand.
        Members t(QStringLiteral("o1"));
        t.open();
        QCOMPARE(t.dialog->shows(), GroupMembersDialog::Shows::loading);
        QCOMPARE(t.dialog->title(), QStringLiteral("群成员（0）"));
        // Not found among the members (none yet): no manage button.
        QVERIFY(!t.dialog->manageButton()->isVisibleTo(t.dialog));
        // Failing the call only settles the request. The flush after it is what lets the dialog
        // move from loading to error.
        t.groups->membersCalls.last()->result.fail(
            std::make_exception_ptr(ApiException(QStringLiteral("网络不可用"))));
        t.f.graph->flush();
        QCOMPARE(t.dialog->shows(), GroupMembersDialog::Shows::error);
        QTest::mouseClick(t.dialog->retryButton(), Qt::LeftButton);
        t.f.graph->flush();
        // Retry has to send a second request and show loading again, not leave the error up until
        // the answer comes. The manage button appears only with the grid, once o1 is found in the
        // list as the owner.
        QCOMPARE(t.groups->membersCalls.size(), 2);
        QCOMPARE(t.dialog->shows(), GroupMembersDialog::Shows::loading);
        t.answerMembers(kGroup);
        QCOMPARE(t.dialog->shows(), GroupMembersDialog::Shows::grid);
        QVERIFY(t.dialog->manageButton()->isVisibleTo(t.dialog));
    }

    void removingAMemberReloadsEveryViewOfTheGroup() {
        Members t(QStringLiteral("o1"));
        // All three kinds of group data have a reply, so every reload finishes by itself. No
        // answer is set for the removal, which therefore stays pending until the test resolves it,
        // and the state before and after the service agrees can be checked apart.
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        t.groups->detailReplies[QStringLiteral("g1")] = std::nullopt;
        t.groups->briefsReplies[QStringLiteral("g1")] = briefsOf(kGroup);
        // The group's collage and its detail are on screen elsewhere.
        Subscription collage =
            t.f.graph->watch(&t.window, groupMemberAvatarsProvider(QStringLiteral("g1")), [] {});
        // The callbacks are empty because only the number of requests matters. Both subscriptions
        // must stay in scope to the end: they are what makes the collage and the detail watched
        // data that is fetched again when it is invalidated. Declared after the fixture, they are
        // released before the graph goes.
        Subscription detail =
            t.f.graph->watch(&t.window, groupDetailProvider(QStringLiteral("g1")), [] {});
        t.open();
        t.f.graph->flush();
        t.dialog->manageButton()->click();

        // Cancelled: nothing happens.
        t.tile("Max")->removeBadge()->click();
        DialogOverlay* ask = openDialog(&t.window);
        QCOMPARE(ask->findChild<QLabel*>("dialogText")->text(),
                 QStringLiteral("确定将「Max」移出群聊吗？"));
        // A result of 0 is the cancel button's and 1 the confirm button's, here and for the other
        // confirmation dialogs in these tests.
        ask->done(0);
        QVERIFY(t.groups->plainNames().isEmpty());

        t.tile("Max")->removeBadge()->click();
        openDialog(&t.window)->done(1);
        QCOMPARE(t.groups->plainNames(), QStringList{"remove g1 m1"});
        // The removal has been sent but not answered, so nothing may have been reloaded yet: one
        // members request, the one from opening the dialog.
        QCOMPARE(t.groups->membersCalls.size(), 1);
        // The service removes Max; every view of the group asks again.
        QList<GroupMember> after = kGroup;
        after.removeAt(3);
        // The new replies must be in place before the removal is resolved, since the reload that
        // follows reads them. Index 3 of kGroup is Max, so four members remain.
        t.groups->membersReplies[QStringLiteral("g1")] = after;
        t.groups->briefsReplies[QStringLiteral("g1")] = briefsOf(after);
        t.groups->pendingPlain()->result.resolve(true);
        t.f.graph->flush();
        // Each count goes from one to two, so the members, the avatars and the detail were each
        // asked for exactly once more. A view left out of the reload would stay at one.
        QCOMPARE(t.groups->membersCalls.size(), 2);
        QCOMPARE(t.groups->briefsCalls.size(), 2);
        QCOMPARE(t.groups->detailCalls.size(), 2);
        QCOMPARE(t.dialog->title(), QStringLiteral("群成员（4）"));
        QCOMPARE(t.names(), (QStringList{"Olga", "Ada", "Abe", "Mia"}));
        QCOMPARE(toasts(&t.window), QStringList{"已移出 Max"});
        // Manage mode lasts through a removal.
        QVERIFY(t.dialog->manageMode());
        QCOMPARE(t.removable(), (QStringList{"Ada", "Abe", "Mia"}));
    }

    void aFailedRemovalSaysSoWithoutTheReason() {
        Members t(QStringLiteral("o1"));
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        // Here the removal is answered with an exception as soon as it is called, so the error
        // toast can be checked without a flush. The reason in the exception differs from the
        // expected toast, which proves that the dialog shows its own text.
        t.groups->plainAnswer = [](const QString&) {
            return std::make_exception_ptr(ApiException(QStringLiteral("不能移出群主")));
        };
        t.open();
        t.dialog->manageButton()->click();
        t.tile("Ada")->removeBadge()->click();
        openDialog(&t.window)->done(1);
        QCOMPARE(toasts(&t.window, true), QStringList{"移出失败，请稍后再试"});
        // A failed removal changes nothing, so there is no second request and all five names stay.
        QCOMPARE(t.groups->membersCalls.size(), 1);
        QCOMPARE(t.names().size(), 5);
    }

    void invitationCandidatesAndTheirEmptyTexts() {
        Friend ann = person("f1", "Ann");
        Friend bob = person("f2", "bob");
        // A remark takes the place of the nickname as the shown name, so this friend is listed,
        // and searched for, as "Bobby".
        bob.remark = QStringLiteral("Bobby");
        Friend max = person("m1", "Max");  // already a member
        // Its id is not in kGroup, so being a member is not what keeps this account out of the
        // candidates.
        Friend official = person("t1", "岚舟团队");
        official.talvekId = QStringLiteral("0000001");
        struct Case {
            const char* name;
            QList<Friend> friends;
            QString search;
            QStringList shown;
            QString empty;
        };
        // There are two empty texts. One is for a user who has friends of whom none is left to
        // offer, because they are members already or the search matches none. The other is for a
        // user with no friends, and the official account does not count as one. With candidates on
        // show the text is empty. The search " BOB" has a leading space and capitals and still has
        // to find "Bobby".
        const QList<Case> cases{
            {"members left out", {ann, bob, max}, "", {"Ann", "Bobby"}, ""},
            {"search by the shown name, any case", {ann, bob, max}, " BOB", {"Bobby"}, ""},
            {"a search without a match", {ann, bob}, "zed", {}, "没有可邀请的好友"},
            {"every friend a member", {max}, "", {}, "没有可邀请的好友"},
            {"no friends at all", {}, "", {}, "暂无好友可邀请"},
            // The official account takes part in no group.
            {"the official account is never offered", {official, ann}, "", {"Ann"}, ""},
            {"only the official account", {official}, "", {}, "暂无好友可邀请"},
        };
        for (const Case& c : cases) {
            // Each case gets a fixture of its own because the friends are fixed at construction.
            // The invitation is closed before the fixture goes out of scope.
            Members t(QStringLiteral("o1"), c.friends);
            t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
            t.open();
            QTest::mouseClick(t.dialog->inviteTile(), Qt::LeftButton);
            InviteMembersDialog* invite = InviteMembersDialog::current(&t.window);
            QVERIFY2(invite, c.name);
            invite->searchField()->setText(c.search);
            QVERIFY2(invite->candidateNames() == c.shown, c.name);
            QVERIFY2(invite->emptyText() == c.empty, c.name);
            invite->close();
        }
    }

    void invitingSendsTheTickedInTheirOrderAndReloads() {
        Members t(QStringLiteral("m2"),
                  {person("f1", "Ann"), person("f2", "Bea"), person("f3", "Cy")});
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        t.open();
        QTest::mouseClick(t.dialog->inviteTile(), Qt::LeftButton);
        InviteMembersDialog* invite = InviteMembersDialog::current(&t.window);
        QVERIFY(!invite->inviteButton()->isEnabled());
        QCOMPARE(invite->countText(), QStringLiteral("已选 0 人"));
        // The rows stand as Ann, Bea, Cy, but the selection keeps the order of ticking: Cy then
        // Ann, with Bea taken out again by her second click.
        invite->rows().at(2)->click();  // Cy
        invite->rows().at(0)->click();  // Ann
        invite->rows().at(1)->click();  // Bea, and off again
        invite->rows().at(1)->click();
        QCOMPARE(invite->countText(), QStringLiteral("已选 2 人"));
        // Filtering keeps the selection.
        invite->searchField()->setText(QStringLiteral("a"));
        // The filter "a" hides Cy, who is ticked. The count stays at 2 because it comes from the
        // selection and not from the visible rows, and the request below still names f3.
        QCOMPARE(invite->candidateNames(), (QStringList{"Ann", "Bea"}));
        QVERIFY(invite->rows().at(0)->isChecked());
        QVERIFY(!invite->rows().at(1)->isChecked());
        QCOMPARE(invite->countText(), QStringLiteral("已选 2 人"));
        QVERIFY(invite->inviteButton()->isEnabled());
        invite->inviteButton()->click();
        QCOMPARE(t.groups->plainNames(), QStringList{"invite g1 f3,f1"});
        // While it runs the button is busy and a second press does nothing.
        QVERIFY(invite->submitting());
        QVERIFY(!invite->inviteButton()->isEnabled());
        // The button is disabled and would swallow a click, so submit() is called directly to show
        // that it also refuses a second run by itself. One recorded call means nothing more was
        // sent.
        detach(invite->submit(), lcUi);
        QCOMPARE(t.groups->plainNames().size(), 1);

        // The invitation closes, reports and reloads only once the service has answered. The
        // members request count of two is the one from opening plus this reload.
        t.groups->pendingPlain()->result.resolve(true);
        t.f.graph->flush();
        QVERIFY(!InviteMembersDialog::current(&t.window));
        QCOMPARE(toasts(&t.window), QStringList{"已邀请 2 人入群"});
        QCOMPARE(t.groups->membersCalls.size(), 2);
    }

    // Someone who blocked the inviter is turned away by the service while
    // the others join: the toast counts only who joined and says the rest
    // could not be invited.
    void theToastCountsOnlyWhoJoined() {
        Members t(QStringLiteral("m2"),
                  {person("f1", "Ann"), person("f2", "Bea"), person("f3", "Cy")});
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        // A null exception pointer means success, so the call is answered at once. The refused id
        // is still sent with the others: three are asked for, f2 is turned away, and the toast
        // reads 2 joined and 1 not.
        t.groups->plainAnswer = [](const QString&) { return nullptr; };
        t.groups->refuses = {QStringLiteral("f2")};
        t.open();
        QTest::mouseClick(t.dialog->inviteTile(), Qt::LeftButton);
        InviteMembersDialog* invite = InviteMembersDialog::current(&t.window);
        for (FriendPickRow* row : invite->rows()) row->click();
        invite->inviteButton()->click();
        t.f.graph->flush();
        QCOMPARE(t.groups->plainNames(), QStringList{"invite g1 f1,f2,f3"});
        QVERIFY(!InviteMembersDialog::current(&t.window));
        QCOMPARE(toasts(&t.window), QStringList{"已邀请 2 人入群，1 人无法邀请"});
    }

    void aFailedInvitationKeepsTheSelection() {
        Members t(QStringLiteral("m2"), {person("f1", "Ann")});
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        t.groups->plainAnswer = [](const QString&) {
            return std::make_exception_ptr(ApiException(QStringLiteral("只能邀请自己的好友入群")));
        };
        t.open();
        QTest::mouseClick(t.dialog->inviteTile(), Qt::LeftButton);
        InviteMembersDialog* invite = InviteMembersDialog::current(&t.window);
        invite->rows().first()->click();
        invite->inviteButton()->click();
        // The same dialog must still be open, with its selection kept and its button enabled, so
        // the user can press again without ticking anyone anew.
        QCOMPARE(InviteMembersDialog::current(&t.window), invite);
        QVERIFY(!invite->submitting());
        QVERIFY(invite->inviteButton()->isEnabled());
        QCOMPARE(invite->selected(), QStringList{"f1"});
        QCOMPARE(toasts(&t.window, true), QStringList{"邀请失败，请稍后再试"});
        QCOMPARE(t.groups->membersCalls.size(), 1);
    }

    void closingTheInvitationRefreshesNothing() {
        Members t(QStringLiteral("m2"), {person("f1", "Ann")});
        t.groups->membersReplies[QStringLiteral("g1")] = kGroup;
        t.open();
        QTest::mouseClick(t.dialog->inviteTile(), Qt::LeftButton);
        InviteMembersDialog* invite = InviteMembersDialog::current(&t.window);
        // A friend is ticked first, so closing has a selection to discard and the empty call list
        // shows that it was not sent.
        invite->rows().first()->click();
        QTest::mouseClick(invite->closeButton(), Qt::LeftButton);
        t.f.graph->flush();
        QVERIFY(!InviteMembersDialog::current(&t.window));
        QVERIFY(t.groups->plainNames().isEmpty());
        QCOMPARE(t.groups->membersCalls.size(), 1);
        // The member dialog is still there.
        QCOMPARE(openDialog(&t.window)->findChild<GroupMembersDialog*>(), t.dialog);
    }
};

QTEST_MAIN(GroupMembersDialogTest)
#include "group_members_dialog_test.moc"

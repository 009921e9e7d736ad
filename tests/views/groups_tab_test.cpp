// The groups tab: the list in its states, the segments and the search
// within them, the tiles and the way from a tile into the group's chat.

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/home_shell.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/groups/views/group_placeholder_pane.h"
#include "features/groups/views/group_tile.h"
#include "features/groups/views/groups_list_pane.h"
#include "features/groups/views/segment_tabs.h"
#include "shared_ui/avatar.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Wraps the text as an ApiException without throwing it, in the form a pending fake reply takes to
// fail. The bytes are read as UTF-8, so Chinese text reaches the error view intact.
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(ApiException(QString::fromUtf8(text)));
}

// The signed-in window on its groups tab, in virtual time.
struct GroupsTab {
    // The order of these members matters: the shell is built from the fixture's graph and the
    // host, so both come before it and are destroyed after it. The list pointer owns nothing; it
    // points at a pane inside the shell.
    ViewFixture f;
    FakeWindowHost host;
    HomeShell shell{*f.graph, &host};
    GroupsListPane* list = nullptr;

    // Rail tab 2 is selected before the window is shown, and the flush then brings the views up to
    // date. Only after that is the pane looked up, because a search made earlier might not find
    // it. The groups request is still unanswered when this returns, so each test chooses its own
    // reply.
    GroupsTab() {
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        f.graph->notifier(railTabProvider)->set(2);
        shell.show();
        f.graph->flush();
        list = shell.findChild<GroupsListPane*>();
    }
    QStringList names() const {
        QStringList out;
        for (GroupTile* t : list->tiles()) out << t->group().name;
        return out;
    }
    // Goes through a real mouse click on the chip, then flushes so that the tiles already match
    // the new segment when the caller reads them.
    void chooseSegment(int index) {
        QTest::mouseClick(list->segmentTabs()->chip(index), Qt::LeftButton);
        f.graph->flush();
    }
};

// Two owned groups, one administered and two merely joined, so segment 0 holds g1 and g4, segment
// 1 holds g2 and segment 2 holds g3 and g5. "Work chat" and "Workout" both match "work" but lie in
// different segments, which lets the search test tell a search within the segment from one over
// everything.
QList<Group> sample() {
    return {group("g1", "Family", GroupRole::owner, 4), group("g2", "Work chat", GroupRole::admin),
            group("g3", "Hiking", GroupRole::member, 0), group("g4", "Book club", GroupRole::owner),
            group("g5", "Workout", GroupRole::member)};
}

}  // namespace

// Each test builds its own GroupsTab, so no selection, search text or reply carries over from one
// test to the next.
class GroupsTabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    void listFollowsItsState() {
        GroupsTab t;
        QVERIFY(t.list);
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::loading);
        // The request failed here is the one sent when the tab was built. Its text must come
        // through unchanged to the retry view.
        t.f.groupApi->groupsCalls.last()->result.fail(failure("网络不可用"));
        t.f.graph->flush();
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::error);
        QCOMPARE(t.list->retryView()->message(), QStringLiteral("网络不可用"));

        // Retrying passes through loading.
        t.list->retryView()->retryButton()->click();
        t.f.graph->flush();
        // Calls stay in this list after they are answered, so a size of 2 proves that the retry
        // sent a request of its own.
        QCOMPARE(t.f.groupApi->groupsCalls.size(), 2);
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::loading);
        t.f.answerGroups(sample());
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::list);
        QCOMPARE(t.names(), (QStringList{"Family", "Book club"}));  // the service's order

        // A refresh shows the ring, not the old list, until the reply.
        detach(t.f.graph->notifier(groupsProvider)->refresh(), lcUi);
        t.f.graph->flush();
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::loading);
        t.f.answerGroups({group("g9", "New", GroupRole::owner)});
        // The reply replaces the old list outright: neither Family nor Book club is kept beside
        // the new group.
        QCOMPARE(t.names(), QStringList{"New"});
    }

    // The list sits on the pane's white card down to the card's foot (not
    // on the window's grey), and the three chips are evenly spaced.
    void listOnTheWhiteCardAndChipsEvenlySpaced() {
        GroupsTab t;
        t.f.answerGroups(sample());
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::list);
        // The grab paints the pane with its children into an image, so the colours tested below
        // are what a user would see, whichever widget painted them.
        const QImage shot = t.list->grab().toImage();
        const GroupTile* last = t.list->tiles().last();
        const int x = t.list->width() / 2;
        const int below = last->mapTo(t.list, QPoint(0, last->height())).y();
        // Three heights in the space under the last tile: just below it, halfway down and just
        // above the foot. With the tile ending at 300 in a pane 700 high, these are 304, 500 and
        // 688.
        for (int y : {below + 4, (below + t.list->height()) / 2, t.list->height() - 12}) {
            QCOMPARE(shot.pixelColor(x, y), theme::kSurface);
        }

        // The chips: inside the row's margins, each wide enough for its
        // label, their centres equally far apart.
        SegmentTabs* tabs = t.list->segmentTabs();
        QList<int> centres;
        for (int i = 0; i < 3; ++i) {
            SegChip* chip = tabs->chip(i);
            QVERIFY(chip->width() >= chip->labelWidth());
            centres << chip->geometry().center().x();
        }
        QVERIFY(tabs->chip(0)->x() >= 14);
        QVERIFY(tabs->chip(2)->geometry().right() <= tabs->width() - 14);
        // QRect::right() is the last column inside the chip, so chips may touch but not overlap:
        // one at x 14 and 60 wide has its right at 73, and the next may start at 74.
        QVERIFY(tabs->chip(0)->geometry().right() < tabs->chip(1)->x());
        QVERIFY(tabs->chip(1)->geometry().right() < tabs->chip(2)->x());
        // Centres are whole pixels, so one pixel of rounding is allowed. Centres 50, 120 and 191
        // give gaps of 70 and 71 and pass; 50, 120 and 192 do not.
        QVERIFY2(
            qAbs((centres[1] - centres[0]) - (centres[2] - centres[1])) <= 1,
            qPrintable(QStringLiteral("%1 %2 %3").arg(centres[0]).arg(centres[1]).arg(centres[2])));
    }

    void segmentsAndSearchWithinThem() {
        GroupsTab t;
        t.f.answerGroups(sample());
        QVERIFY(t.list->segmentTabs()->chip(0)->isSelected());

        t.chooseSegment(2);
        QCOMPARE(t.f.graph->read(groupsTabProvider), 2);
        // The tiles of the segment left are gone from the screen at once.
        QCoreApplication::processEvents();  // deleting waits for the outer loop; showing does not
        // Tiles waiting for deletion are still children of the list and are found here too, so
        // only visible ones are counted. The two left are Hiking and Workout.
        int shownTiles = 0;
        for (GroupTile* tile : t.list->findChildren<GroupTile*>()) shownTiles += tile->isVisible();
        QCOMPARE(shownTiles, 2);
        QVERIFY(t.list->segmentTabs()->chip(2)->isSelected());
        QVERIFY(!t.list->segmentTabs()->chip(0)->isSelected());
        QCOMPARE(t.names(), (QStringList{"Hiking", "Workout"}));

        // The search is trimmed, ignores case and stays within the segment.
        QTest::keyClicks(t.list->searchField(), QStringLiteral(" WORK "));
        t.f.graph->flush();
        // The provider holds the trimmed text while the field keeps the spaces as typed; writing
        // the trimmed text back would disturb someone in the middle of typing.
        QCOMPARE(t.f.graph->read(groupSearchProvider), QStringLiteral("WORK"));
        QCOMPARE(t.names(), QStringList{"Workout"});
        QCOMPARE(t.list->searchField()->text(), QStringLiteral(" WORK "));  // typing undisturbed

        // Switching keeps the search; a match only elsewhere is this one's empty text.
        t.chooseSegment(1);
        QCOMPARE(t.names(), QStringList{"Work chat"});
        // Neither Family nor Book club contains "work", so the owned segment falls back to its
        // empty text although it does hold groups.
        t.chooseSegment(0);
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::empty);
        QCOMPARE(t.list->emptyHint()->text(), QStringLiteral("还没有创建群聊"));
        QCOMPARE(t.list->searchField()->text(), QStringLiteral(" WORK "));
    }

    void emptySegmentsSayWhatIsMissing_data() {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("text");
        QTest::newRow("created") << 0 << "还没有创建群聊";
        QTest::newRow("managed") << 1 << "还没有管理的群";
        QTest::newRow("joined") << 2 << "还没有加入的群";
    }
    void emptySegmentsSayWhatIsMissing() {
        QFETCH(int, segment);
        QFETCH(QString, text);
        GroupsTab t;
        // The segment is set before the reply arrives, so the very first list is already built for
        // it and no click is needed.
        t.f.graph->notifier(groupsTabProvider)->set(segment);
        t.f.answerGroups({});
        QCOMPARE(t.list->shows(), GroupsListPane::Shows::empty);
        QCOMPARE(t.list->emptyHint()->text(), text);
    }

    void tilesShowTheCountAndTheGroupsCollage() {
        GroupsTab t;
        GroupMemberBrief ann;
        ann.id = QStringLiteral("1");
        ann.name = QStringLiteral("Ann");
        // Members are stored for g3 alone, and before the tiles exist. Its tile can therefore draw
        // a collage, while g5 gets no members and stays on the fallback picture.
        t.f.groupApi->briefsReplies.insert(QStringLiteral("g3"), {ann});
        t.f.graph->notifier(groupsTabProvider)->set(2);
        t.f.answerGroups(sample());
        const QList<GroupTile*> tiles = t.list->tiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles[0]->countText(), QStringLiteral("0 人"));  // count missing: 0
        QCOMPARE(tiles[1]->countText(), QStringLiteral("3 人"));
        QCOMPARE(tiles[0]->avatar()->look().groupId, std::optional<QString>("g3"));
        QCOMPARE(tiles[0]->avatar()->shows(), AvatarPainter::Shows::collage);
        QCOMPARE(tiles[1]->avatar()->shows(), AvatarPainter::Shows::groupFallback);  // loading
        QCOMPARE(tiles[0]->accessibleName(), QStringLiteral("Hiking，0 人"));
    }

    void clickingAGroupOpensItsChat() {
        GroupsTab t;
        // The avatar is set so that the test can follow it from the tile into the opened
        // conversation.
        Group g = group("g1", "Family", GroupRole::owner, 4);
        g.avatar = QStringLiteral("/a/family.png");
        t.f.answerGroups({g});
        QCOMPARE(t.shell.mainArea()->currentIndex(), 2);
        QTest::mouseClick(t.list->tiles().first(), Qt::LeftButton);
        t.f.graph->flush();

        QCOMPARE(t.f.graph->read(railTabProvider), 0);
        QCOMPARE(t.shell.mainArea()->currentIndex(), 0);
        const auto open = t.f.graph->read(selectedConversationProvider);
        QVERIFY(open);
        // The conversation's id is the group's id behind a "group_" prefix, while targetId keeps
        // the bare id: g1 gives "group_g1" and "g1".
        QCOMPARE(open->id, QStringLiteral("group_g1"));
        QCOMPARE(open->targetId, QStringLiteral("g1"));
        QCOMPARE(open->title, std::optional<QString>("Family"));
        QCOMPARE(open->avatar, g.avatar);
        QVERIFY(open->isGroup);
        QCOMPARE(open->unreadCount, 0);
        QVERIFY(!open->isPinned && !open->isMuted);
    }

    void thePlaceholderInvitesAChoice() {
        // The groups request is left unanswered here: the placeholder has to be there before any
        // list has arrived.
        GroupsTab t;
        auto* pane = t.shell.findChild<GroupPlaceholderPane*>();
        QVERIFY(pane);
        QCOMPARE(pane->findChild<QLabel*>("groupPlaceholderText")->text(),
                 QStringLiteral("选择一个群聊开始"));
    }
};

QTEST_MAIN(GroupsTabTest)
#include "groups_tab_test.moc"

// The contacts tab: the friend list in its states and sections, the search,
// the new-friends entry and page with accepting and rejecting, the friend
// card and its way into the chat, and the rail's pending count.

#include <QtTest>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

#include "app/home_shell.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "features/contacts/views/contact_profile_pane.h"
#include "features/contacts/views/contacts_list_pane.h"
#include "features/contacts/views/friend_list_view.h"
#include "features/contacts/views/new_friend_entry.h"
#include "features/contacts/views/new_friends_page.h"
#include "features/home/views/side_rail.h"
#include "shared_ui/list_states.h"
#include "shared_ui/search_field.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Takes every Toast below `window` but keeps only the visible ones, so a comparison with a
// one-element list also proves that no second toast is showing.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// Packs the text, read as UTF-8, into an ApiException held by an exception_ptr, the form that the
// `fail` of a pending fake call is given in these tests.
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(ApiException(QString::fromUtf8(text)));
}

// The signed-in window on its contacts tab, in virtual time.
struct ContactsTab {
    // The order of the members matters. The shell is built from the graph and the host, so both
    // come before it, and on destruction the shell goes first, while what it refers to is still
    // alive. `tester` stands last and therefore stops watching before the list's model goes down
    // with the shell.
    ViewFixture f;
    FakeWindowHost host;
    HomeShell shell{*f.graph, &host};
    ContactsListPane* list = nullptr;
    ContactProfilePane* right = nullptr;

    // Brings the window up to its first load and no further: the tab is set, the shell shown and
    // the graph flushed, but no fake call is answered. Each test gives its own answers, so it can
    // also look at the loading state.
    ContactsTab() {
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        // Tab 1 is set on the provider directly. The way through a click on the rail, with the
        // reload it causes, is covered by the last test.
        f.graph->notifier(railTabProvider)->set(1);
        shell.show();
        f.graph->flush();
        // The panes are looked up once, after the flush, and kept as plain pointers. The shell's
        // widget tree owns them, so nothing here deletes them.
        list = shell.findChild<ContactsListPane*>();
        right = shell.findChild<ContactProfilePane*>();
        // Needs the pane's model and so cannot be a member initialiser. In QtTest mode a broken
        // model contract is reported as a failure of the running test.
        tester = std::make_unique<QAbstractItemModelTester>(
            list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Searches headers and friends alike and returns the first match, or -1 when the text is
    // missing. With the rows A, alice, B, Bob the row of "Bob" is 3. A VIP friend appears twice,
    // and this finds the upper row, in the VIP section.
    int rowOf(const QString& text) const { return int(list->model()->rowTexts().indexOf(text)); }
    // Every change of the rows keeps the model's contract.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

class ContactsTabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    // Walks one pane through loading, error, loading, list and empty. The test moves it on by
    // answering the fake's pending call, so each state can be checked for as long as needed.
    void friendListFollowsItsState() {
        ContactsTab t;
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::loading);
        // The last recorded call is the pane's first load, still waiting. Failing it changes the
        // provider's state, and the flush that follows carries the change to the widgets.
        t.f.friendApi->friendsCalls.last()->result.fail(failure("网络不可用"));
        t.f.graph->flush();
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::error);
        QCOMPARE(t.list->retryView()->message(), QStringLiteral("网络不可用"));

        // The retry is a visible reload: loading, then the list.
        const auto calls = t.f.friendApi->friendsCalls.size();
        // The number of calls was taken just before the click, so `calls + 1` below means that the
        // retry sent exactly one request.
        t.list->retryView()->retryButton()->click();
        t.f.graph->flush();
        QCOMPARE(t.f.friendApi->friendsCalls.size(), calls + 1);
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::loading);
        // The third argument marks Carl as VIP. The four names are given out of section order on
        // purpose of the next check, which looks at grouping.
        t.f.answerFriends({person("u1", "alice"), person("u2", "Bob"), person("u3", "张三"),
                           person("u4", "Carl", true)});
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::list);
        // Row texts hold headers and names in one list. Carl stands in the VIP section and again
        // under C, lower-case "alice" falls under the capital A, and 张三 is filed under Z, the
        // initial of its pinyin.
        QCOMPARE(t.list->model()->rowTexts(), (QStringList{"VIP好友", "Carl", "A", "alice", "B",
                                                           "Bob", "C", "Carl", "Z", "张三"}));
        QVERIFY(t.list->model()->isHeader(0));
        // A header without the selectable flag cannot become part of the view's selection, though
        // it is an ordinary row to the model.
        QVERIFY(!(t.list->model()->flags(t.list->model()->index(0)) & Qt::ItemIsSelectable));

        // Nobody at all: the mascot and "暂无好友".
        detach(t.f.graph->notifier(friendsProvider)->refresh(), lcUi);
        // The refresh above was detached, so it is still waiting at this point; this call gives it
        // an empty list.
        t.f.answerFriends({});
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::empty);
        QCOMPARE(t.list->emptyHint()->text(), QStringLiteral("暂无好友"));
    }

    void searchIsTrimmedAndFiltersEverySection() {
        ContactsTab t;
        t.f.answerFriends({person("u1", "alice"), person("u2", "Hal", true), person("u3", "Bob")});
        // The keys arrive one at a time, blanks included, as from a user. The provider is
        // therefore written to while the text is still growing, and the flush below settles the
        // last value.
        QTest::keyClicks(t.list->searchField(), QStringLiteral("  AL "));
        t.f.graph->flush();
        QCOMPARE(t.f.graph->read(contactSearchProvider), QStringLiteral("AL"));
        // "AL" matches without regard to case and anywhere in the name: it finds the start of
        // "alice" and the end of "Hal". Hal is kept in both of his sections, while Bob goes and
        // takes the header B with him.
        QCOMPARE(t.list->model()->rowTexts(),
                 (QStringList{"VIP好友", "Hal", "A", "alice", "H", "Hal"}));
        // Typing goes on undisturbed: the field keeps its blanks.
        QCOMPARE(t.list->searchField()->text(), QStringLiteral("  AL "));

        t.list->searchField()->setText(QStringLiteral("zzz"));
        t.f.graph->flush();
        // A search without a hit uses the same state and the same text as having no friends at
        // all.
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::empty);
        QCOMPARE(t.list->emptyHint()->text(), QStringLiteral("暂无好友"));

        // The clear button shows with text and brings every friend back.
        auto* field = qobject_cast<SearchField*>(t.list->searchField());
        // The cast yields null if the pane's field is of another type. The test then stops here,
        // before `field` is dereferenced below.
        QVERIFY(field && field->clearAction()->isVisible());
        field->clearAction()->trigger();
        t.f.graph->flush();
        QVERIFY(!field->clearAction()->isVisible());
        QCOMPARE(t.f.graph->read(contactSearchProvider), QString());
        QCOMPARE(t.list->shows(), ContactsListPane::Shows::list);
    }

    // One row gives the number of pending requests, the badge expected on both the entry and the
    // rail icon, and the line expected on the page.
    void pendingCountOnEntryPageAndRail_data() {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << 0 << ""
                              << "";
        // 99 is the highest count that the badge writes out.
        QTest::newRow("99") << 99 << "99"
                            << "99 条待处理";
        // From 100 on the badge is capped at "99+", while the line on the page keeps the exact
        // number.
        QTest::newRow("100") << 100 << "99+"
                             << "100 条待处理";
    }
    void pendingCountOnEntryPageAndRail() {
        QFETCH(int, pending);
        QFETCH(QString, badge);
        QFETCH(QString, line);
        ContactsTab t;
        // The pending requests get the ids "0", "1" and so on and are left at the helper's default
        // status. The accepted one added after the loop has the id "a", so it cannot collide with
        // them, and it keeps the list from being empty even in the row with 0 pending.
        QList<FriendRequest> list;
        for (int i = 0; i < pending; ++i)
            list << friendRequest(QString::number(i), person(QString::number(i), "p"));
        // Decided requests do not count.
        list << friendRequest("a", person("a", "done"), "accepted");
        t.f.answerRequests(list);
        // Three widgets in different places are checked after a single answer, which shows that
        // they draw on the same requests.
        QCOMPARE(t.list->newFriendEntry()->badgeText(), badge);
        QCOMPARE(t.shell.sideRail()->tabIcon(1)->badgeText(), badge);
        QCOMPARE(t.right->newFriendsPage()->pendingLine(), line);
    }

    // What refreshes the list (the same list reloaded, as every 30 s; a
    // pending count; a selection; a friend added) leaves the keyboard on the
    // friend it was on and the list where it was scrolled; an unchanged
    // list is not rebuilt at all.
    void theListKeepsItsCurrentFriendAndScrollThroughRefreshes_data() {
        QTest::addColumn<QString>("what");
        // Tells whether the change may reset the model. Only a changed set of friends does so,
        // once.
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("same list reloaded") << "reload" << false;
        QTest::newRow("pending count") << "pending" << false;
        QTest::newRow("selection") << "select" << false;
        QTest::newRow("friend added above") << "added" << true;
    }
    void theListKeepsItsCurrentFriendAndScrollThroughRefreshes() {
        QFETCH(QString, what);
        QFETCH(bool, rebuilt);
        ContactsTab t;
        // Thirty friends make the list longer than its view. The numbers are padded to two digits,
        // "Pal 00" to "Pal 29", so that order by name and order by number agree.
        QList<Friend> friends;
        for (int i = 0; i < 30; ++i)
            friends << person(QStringLiteral("u%1").arg(i),
                              QStringLiteral("Pal %1").arg(i, 2, 10, QChar(u'0')));
        t.f.answerFriends(friends);
        FriendListView* view = t.list->listView();
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(t.list->model()->index(t.rowOf("Pal 20"), 0));
        view->scrollTo(view->currentIndex());
        const int scroll = view->verticalScrollBar()->value();
        // Guards the last check: at a scroll position of 0 a list that jumped back to the top
        // would go unnoticed.
        QVERIFY(scroll > 0);
        // The spy starts only after the first load, so the reset of that load is not counted.
        QSignalSpy resets(t.list->model(), &QAbstractItemModel::modelReset);

        if (what == "reload") {
            detach(t.f.graph->notifier(friendsProvider)->refresh(), lcUi);
            t.f.answerFriends(friends);
        } else if (what == "pending") {
            t.f.answerRequests({friendRequest("r1", person("x", "X"))});
        } else if (what == "select") {
            t.f.graph->notifier(selectedFriendProvider)->set(friends[3]);
            t.f.graph->flush();
        } else {
            detach(t.f.graph->notifier(friendsProvider)->refresh(), lcUi);
            // Aaron brings a new section in front of the others. Pal 20 was at row 21 below the
            // header P; with "A" and "Aaron" above it moves to row 23.
            t.f.answerFriends(QList<Friend>{person("u99", "Aaron")} + friends);
        }
        QCOMPARE(resets.size(), rebuilt ? 1 : 0);
        // The row is looked up again after the change. A comparison with the old number would fail
        // for the added friend, although the keyboard is still on the right person.
        QCOMPARE(view->currentIndex().row(), t.rowOf("Pal 20"));
        // This compares the value of the scroll bar, not which friend is at the top of the view.
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
    }

    // Follows the right pane from placeholder to card, to the new-friends page and back to a card,
    // and checks at each step that the list's highlight agrees with it.
    void newFriendsPageHidesTheHighlightUntilAFriendIsClicked() {
        ContactsTab t;
        t.f.answerFriends({person("u1", "alice"), person("u2", "Bob")});
        QCOMPARE(t.right->shows(), ContactProfilePane::Shows::placeholder);

        t.list->openRow(t.rowOf("Bob"));
        t.f.graph->flush();
        QCOMPARE(t.right->shows(), ContactProfilePane::Shows::card);
        QCOMPARE(t.right->card()->person().id, QStringLiteral("u2"));
        QCOMPARE(t.list->model()->highlightedRows(), QList<int>{t.rowOf("Bob")});

        // The entry: its page, a reload of the requests, no friend highlighted.
        const auto calls = t.f.friendApi->requestsCalls.size();
        // A real mouse click, unlike `openRow` above, so the entry's own handling of the mouse is
        // covered too.
        QTest::mouseClick(t.list->newFriendEntry(), Qt::LeftButton);
        t.f.graph->flush();
        QCOMPARE(t.f.friendApi->requestsCalls.size(), calls + 1);
        QCOMPARE(t.right->shows(), ContactProfilePane::Shows::newFriends);
        QVERIFY(t.list->newFriendEntry()->selected());
        // Bob was chosen before and his highlight has to go: the page, not his card, is what the
        // right pane now shows.
        QVERIFY(t.list->model()->highlightedRows().isEmpty());

        t.list->openRow(t.rowOf("alice"));
        t.f.graph->flush();
        QCOMPARE(t.right->shows(), ContactProfilePane::Shows::card);
        QVERIFY(!t.list->newFriendEntry()->selected());
        QCOMPARE(t.list->model()->highlightedRows(), QList<int>{t.rowOf("alice")});
        // Headers are not chosen.
        t.list->openRow(t.rowOf("A"));
        t.f.graph->flush();
        // The header A was passed to `openRow` just before. Alice's card, u1, is still there, so
        // the call neither cleared nor replaced the choice.
        QCOMPARE(t.right->card()->person().id, QStringLiteral("u1"));
    }

    void cardKeepsTheClickedRecordAndOpensTheChat() {
        ContactsTab t;
        Friend bob = person("u2", "Bob");
        // A remark of blanks counts as none: its row shows the "not set" text, and the display
        // name falls back to the nickname.
        bob.remark = QStringLiteral("  ");
        bob.talvekId = QStringLiteral("100200");
        bob.avatar = QStringLiteral("/a/bob.png");
        t.f.answerFriends({bob});
        t.list->openRow(t.rowOf("Bob"));
        t.f.graph->flush();
        auto* card = t.right->card();
        // The rows are found by object name. `findChild` returns null for an unknown name, so
        // renaming a row in the card breaks this lookup at run time, not at compile time.
        QCOMPARE(card->findChild<InfoRow*>("remarkRow")->shownText(), QStringLiteral("未设置备注"));
        QCOMPARE(card->findChild<InfoRow*>("nicknameRow")->shownText(), QStringLiteral("Bob"));
        QCOMPARE(card->findChild<InfoRow*>("signatureRow")->shownText(), QStringLiteral("未填写"));
        QVERIFY(card->findChild<QLabel*>("cardTalvekId"));
        // The label must not exist at all. `findChild` also finds hidden widgets, so hiding it
        // would not be enough here.
        QVERIFY(!card->findChild<QLabel*>("cardIpCity"));

        // A reload with a new remark leaves the card as clicked.
        Friend renamed = bob;
        renamed.remark = QStringLiteral("Bobby");
        detach(t.f.graph->notifier(friendsProvider)->silentRefresh(), lcUi);
        t.f.answerFriends({renamed});
        // The list now holds the remark "Bobby", but the card still works from the record that was
        // clicked, so its name stays "Bob".
        QCOMPARE(t.right->card()->person().displayName(), QStringLiteral("Bob"));

        t.right->card()->sendMessageButton()->click();
        t.f.graph->flush();
        // The conversation is made from the friend alone, as no conversation was loaded:
        // "private_" and the friend's id give its id, and the display name becomes its title.
        const auto open = t.f.graph->read(selectedConversationProvider);
        QVERIFY(open);
        QCOMPARE(open->id, QStringLiteral("private_u2"));
        QCOMPARE(open->targetId, QStringLiteral("u2"));
        QCOMPARE(open->title, std::optional<QString>(QStringLiteral("Bob")));
        QCOMPARE(open->avatar, bob.avatar);
        QVERIFY(!open->isGroup);
        // Opening the chat also leaves the contacts tab: the rail goes from 1 to 0.
        QCOMPARE(t.f.graph->read(railTabProvider), 0);
    }

    // Covers the mapping from status and message to what a tile shows. A status the tile does not
    // know, "weird", is treated like a pending one, and a message that is missing or blank gives
    // way to the standard text.
    void requestTilesShowTheirStatus() {
        ContactsTab t;
        t.list->openNewFriends();
        t.f.answerRequests({friendRequest("r1", person("u1", "Ann")),
                            friendRequest("r2", person("u2", "Bo"), "accepted", "hi"),
                            friendRequest("r3", person("u3", "Cy"), "rejected", "  "),
                            friendRequest("r4", person("u4", "Di"), "weird")});
        const auto tiles = t.right->newFriendsPage()->tiles();
        QCOMPARE(tiles.size(), 4);
        QStringList seen;
        // Joins text and state into one string per tile, such as "hi|已添加", so one comparison
        // covers content, state and order of all four.
        for (RequestTile* tile : tiles) seen << tile->messageText() + u'|' + tile->actionState();
        QCOMPARE(seen, (QStringList{"请求添加你为好友|buttons", "hi|已添加",
                                    "请求添加你为好友|已拒绝", "请求添加你为好友|buttons"}));
    }

    void acceptingShowsTheRingThenAToast() {
        ContactsTab t;
        t.list->openNewFriends();
        t.f.answerRequests({friendRequest("r1", person("u1", "Ann"))});
        RequestTile* tile = t.right->newFriendsPage()->tiles().value(0);
        QVERIFY(tile);
        // No flush comes between the click and the check, so the tile must turn busy at once,
        // before the server has answered.
        tile->acceptButton()->click();
        QCOMPARE(tile->actionState(), QStringLiteral("busy"));
        // A second press while it runs sends nothing more.
        detach(tile->handle(true), lcUi);
        // One name in the list proves that the direct second call to `handle` was dropped while
        // the first was running.
        QCOMPARE(t.f.friendApi->plainNames(), QStringList{"handle r1 accept"});

        // The decision is answered first, because the reloads answered below follow from its
        // success.
        t.f.friendApi->pendingPlain()->result.resolve(true);
        t.f.answerRequests({friendRequest("r1", person("u1", "Ann"), "accepted")});
        // Accepting reloads the friends and the conversations too.
        t.f.answerFriends({person("u1", "Ann")});
        t.f.answerConversations({});
        QCOMPARE(toasts(&t.shell), QStringList{"已添加好友"});
        // The tile is fetched again from the page, so the check does not depend on the old widget
        // having survived the reload.
        QCOMPARE(t.right->newFriendsPage()->tiles().value(0)->actionState(),
                 QStringLiteral("已添加"));
    }

    void aFailedDecisionBringsTheButtonsBack() {
        ContactsTab t;
        t.list->openNewFriends();
        t.f.answerRequests({friendRequest("r1", person("u1", "Ann"))});
        RequestTile* tile = t.right->newFriendsPage()->tiles().value(0);
        tile->rejectButton()->click();
        QCOMPARE(t.f.friendApi->plainNames(), QStringList{"handle r1 reject"});
        // Only the decision fails and no new list of requests is given, so the old `tile` pointer
        // is used again below to see the same widget recover.
        t.f.friendApi->pendingPlain()->result.fail(failure("请求已过期"));
        t.f.graph->flush();
        // The toast puts a fixed prefix before the message carried by the exception.
        QCOMPARE(toasts(&t.shell), QStringList{"操作失败：请求已过期"});
        QCOMPARE(tile->actionState(), QStringLiteral("buttons"));
    }

    // Builds the window by hand, because ContactsTab would already have set tab 1 and the point
    // here is to arrive there by a click.
    void choosingTheContactsTabReloadsTheRequests() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.show();
        f.graph->flush();
        // Taken after the first flush, so requests sent at start-up do not count towards the
        // reloads checked below.
        const auto before = f.friendApi->requestsCalls.size();
        QTest::mouseClick(shell.sideRail()->tabIcon(1), Qt::LeftButton);
        f.graph->flush();
        QCOMPARE(f.graph->read(railTabProvider), 1);
        QCOMPARE(f.friendApi->requestsCalls.size(), before + 1);
        // Again on the chosen tab: again.
        QTest::mouseClick(shell.sideRail()->tabIcon(1), Qt::LeftButton);
        f.graph->flush();
        QCOMPARE(f.friendApi->requestsCalls.size(), before + 2);
    }
};

// Supplies a `main` with a QApplication, which the widgets need. The moc file is included after it
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(ContactsTabTest)
#include "contacts_tab_test.moc"
#include "core/utils/log_categories.h"

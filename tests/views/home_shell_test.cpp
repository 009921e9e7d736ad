/*
 * Runs the main window against fakes and checks what the user and the operating system would see.
 * Each test builds its own ViewFixture and FakeWindowHost, then a HomeShell (in the sign-out test,
 * a TalvekApp that holds one), so no state passes between tests. Data goes in as faked
 * conversation answers, control as mouse clicks, emitted signals or provider changes; results are
 * read from widgets, providers and the fakes' call lists. After changing a provider a test flushes
 * the graph before it looks at the widgets, while layout, visibility and painting are waited for
 * with the QTRY macros.
 */
#include <QtTest>

#include <QPlainTextEdit>
#include <QScreen>

#include "app/chat_info_items.h"
#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "app/talvek_app.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/auth/auth_controller.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/input_bar.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/contacts_list_pane.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/groups_list_pane.h"
#include "features/home/views/side_rail.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/title_bar.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

// Qt Test runs the private slots in the order they are declared and treats a slot whose name ends
// in _data as the source of rows for its namesake. In each test the fixture and the host are
// declared before the shell, so the shell is destroyed first and never outlives what it refers to.
class HomeShellTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test.
    void initTestCase() { talvek::test::quietOffscreen(); }

    void badgeTexts_data() {
        // Column names and types must match the QFETCH lines in badgeTexts, which is why the
        // numbers are wrapped in qint64. Qt Test turns the plain literals into QString from UTF-8,
        // so the Chinese text arrives intact.
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("call");
        QTest::newRow("none: reset") << qint64(0) << "reset";
        QTest::newRow("5") << qint64(5) << "assets/icons/badge_5.ico|5|有 5 条未读消息";
        // 9 is the last total with an icon of its own, and 10 the first to use badge_more.ico. The
        // number in the two texts is not capped: 250 stays 250.
        QTest::newRow("9") << qint64(9) << "assets/icons/badge_9.ico|9|有 9 条未读消息";
        QTest::newRow("10") << qint64(10) << "assets/icons/badge_more.ico|10|有 10 条未读消息";
        QTest::newRow("250") << qint64(250) << "assets/icons/badge_more.ico|250|有 250 条未读消息";
    }
    void badgeTexts() {
        QFETCH(qint64, unread);
        QFETCH(QString, call);
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        // Drops whatever building the shell recorded, so the list holds just the calls made below.
        // The zero row still expects a "reset", so building the shell must not count as having
        // reported zero already.
        f.taskbar->calls.clear();
        shell.updateTaskbarBadge(unread);
        QCOMPARE(f.taskbar->calls, QStringList{call});
        // The same total again tells the taskbar nothing new.
        shell.updateTaskbarBadge(unread);
        QCOMPARE(f.taskbar->calls.size(), 1);
        // Every badge icon ships with the program.
        if (unread > 0) QVERIFY(QFile::exists(QStringLiteral(":/") + call.section(u'|', 0, 0)));
    }

    void listDrivesRailCountBadgeAndChatControllers() {
        ViewFixture f({ChatKey{false, "p1"}, ChatKey{true, "g1"}, ChatKey{false, "p2"}});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        QCOMPARE(shell.sideRail()->tabIcon(0)->badgeText(), QString());
        // A muted conversation still counts.
        f.answerConversations({conversation("c1", "p1", "Ann", 60),
                               conversation("c2", "g1", "Team", 39, true, true),
                               conversation("c3", "p2", "Bob", 0)});
        // 60 + 39 + 0 = 99, the largest total shown as a plain number. count() is the number
        // itself and badgeText() the form it is drawn in.
        QCOMPARE(shell.sideRail()->tabIcon(0)->count(), 99);
        QCOMPARE(shell.sideRail()->tabIcon(0)->badgeText(), QStringLiteral("99"));
        // Only the last call matters here, since building the shell may have reported an earlier
        // total.
        QCOMPARE(f.taskbar->calls.last(),
                 QStringLiteral("assets/icons/badge_more.ico|99|有 99 条未读消息"));
        // Every listed conversation has its chat controller, loading history.
        QStringList loading;
        // Sorted before comparing, because the order in which the chats ask for history is not
        // part of the rule. The exact list also proves that each chat asked once.
        for (const auto& call : f.api->historyCalls) loading << call->targetId;
        loading.sort();
        QCOMPARE(loading, (QStringList{"g1", "p1", "p2"}));

        // One more message makes 100: "99+".
        detach(f.graph->notifier(conversationsProvider)->markUnread(QStringLiteral("c3")), lcUi);
        // c3 goes from 0 to 1, so the total becomes 60 + 39 + 1 = 100. The test answers no further
        // call, so the badge has to change without waiting for one.
        f.graph->flush();
        QCOMPARE(shell.sideRail()->tabIcon(0)->badgeText(), QStringLiteral("99+"));
        // Reading everything removes the badge and the overlay.
        for (const char* id : {"c1", "c2", "c3"}) {
            // All three still hold unread messages (60, 39 and 1), so leaving one out would keep a
            // badge on the icon.
            f.graph->notifier(conversationsProvider)->markRead(QString::fromLatin1(id));
        }
        // One flush is enough for the three changes, and the total the widgets then see is zero.
        f.graph->flush();
        QCOMPARE(shell.sideRail()->tabIcon(0)->badgeText(), QString());
        QCOMPARE(f.taskbar->calls.last(), QStringLiteral("reset"));
    }

    void failedListShowsNoCountAndLeavesTheBadge() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        // Emptied so that the check at the end proves the failure itself made no taskbar call, not
        // even a "reset".
        f.taskbar->calls.clear();
        // Building the shell has already asked for the list, so there is a pending call to fail.
        f.api->conversationCalls.first().fail(std::make_exception_ptr(std::runtime_error("down")));
        f.graph->flush();
        // The error may need the event loop to reach the provider, so it is waited for before the
        // counts are checked.
        QTRY_VERIFY(f.graph->read(conversationsProvider).hasError());
        // The two counts differ on purpose: the rail shows nothing for a list that failed, while
        // the taskbar keeps what it had, as a failed load says nothing about how many messages are
        // unread.
        QCOMPARE(shell.sideRail()->tabIcon(0)->count(), 0);
        QVERIFY(f.taskbar->calls.isEmpty());
    }

    void railCountStaysWhileTheListRefreshes() {
        ViewFixture f({ChatKey{false, "p1"}, ChatKey{false, "p2"}});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        RailIcon* chats = shell.sideRail()->tabIcon(0);
        QCOMPARE(chats->count(), 0);  // first load: nothing yet
        f.answerConversations(
            {conversation("c1", "p1", "Ann", 3), conversation("c2", "p2", "Bob", 2)});
        QCOMPARE(chats->count(), 5);
        // A visible refresh keeps the list on screen, and so its count.
        detach(f.graph->notifier(conversationsProvider)->refresh(), lcUi);
        f.graph->flush();
        // Proves that the refresh is still under way. Without this check the count of 5 (3 + 2)
        // below could simply belong to a refresh that never started.
        QVERIFY(f.graph->read(conversationsProvider).isLoading());
        QCOMPARE(chats->count(), 5);
        // Its answer counts anew; a failure shows none.
        f.answerConversations({conversation("c1", "p1", "Ann", 4)});
        // The new answer replaces the old list instead of adding to it: c2 is gone, so the count
        // is 4, not 5 + 4 or 4 + 2.
        QCOMPARE(chats->count(), 4);
        detach(f.graph->notifier(conversationsProvider)->refresh(), lcUi);
        f.graph->flush();
        QCOMPARE(chats->count(), 4);
        // The refresh just started is the newest call, hence last(); the earlier ones have been
        // answered.
        f.api->conversationCalls.last().fail(std::make_exception_ptr(std::runtime_error("down")));
        f.graph->flush();
        QVERIFY(f.graph->read(conversationsProvider).hasError());
        QCOMPARE(chats->count(), 0);
    }

    void tabsKeepTheirState() {
        ViewFixture f({ChatKey{false, "p1"}});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations({conversation("c1", "p1", "Ann", 1)});
        auto* pane = qobject_cast<ConversationListPane*>(shell.mainArea()->row(0)->left());
        pane->openRow(0);
        f.graph->flush();
        auto* chatPane = qobject_cast<ChatPane*>(shell.mainArea()->row(0)->right());
        // A QPointer becomes null when its widget is destroyed. A plain pointer could by chance
        // equal the address of a rebuilt view and hide the loss.
        QPointer<ChatView> view = chatPane->chatView();
        QVERIFY(view);
        // Unsent text marks this view: it must still be in the field after the user leaves the tab
        // and comes back.
        view->inputBar()->field()->setPlainText(QStringLiteral("draft"));

        QTest::mouseClick(shell.sideRail()->tabIcon(1), Qt::LeftButton);
        f.graph->flush();
        // The click changes railTabProvider and the main area follows it, so both ends of that
        // path are checked.
        QCOMPARE(f.graph->read(railTabProvider), 1);
        QCOMPARE(shell.mainArea()->currentIndex(), 1);
        QTest::mouseClick(shell.sideRail()->tabIcon(0), Qt::LeftButton);
        f.graph->flush();
        QCOMPARE(shell.mainArea()->currentIndex(), 0);
        QCOMPARE(chatPane->chatView(), view.data());
        QCOMPARE(view->inputBar()->field()->toPlainText(), QStringLiteral("draft"));
        // The selected tile's unread count was cleared locally.
        QCOMPARE(f.graph->read(conversationsProvider).value()->first().unreadCount, 0);
    }

    void chatAvatarsAndTheAddMenuOpenTheirDialogs() {
        ViewFixture f({ChatKey{false, "p1"}});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations({conversation("c1", "p1", "Ann")});
        auto* pane = qobject_cast<ConversationListPane*>(shell.mainArea()->row(0)->left());
        pane->openRow(0);
        f.graph->flush();
        auto* chatPane = qobject_cast<ChatPane*>(shell.mainArea()->row(0)->right());
        QVERIFY(chatPane->chatView());
        // Emits the view's signal directly, so what is tested is the wiring from the chat to the
        // dialog, not the click on an avatar.
        emit chatPane->chatView()->openProfileRequested(QStringLiteral("p1"), QStringLiteral("Ann"),
                                                        std::nullopt);
        // findChild searches the whole tree below the shell, so the dialog has to be parented
        // somewhere inside it.
        auto* card = shell.findChild<ProfileDialog*>();
        QVERIFY(card);
        QCOMPARE(f.friendApi->detailCalls.last()->argument, QStringLiteral("p1"));
        // The test has not answered the detail call, so the name must come from the signal and
        // show at once.
        QCOMPARE(card->shownName(), QStringLiteral("Ann"));
        // Closed first, so that the profile card is out of the way when the next dialog opens.
        card->close();

        emit pane->addButton()->addFriendRequested();
        QVERIFY(shell.findChild<AddFriendDialog*>());
    }

    // The open information panel stands beside the chat, not over it: in the
    // smallest window and in a large one the composer, its tools and the
    // send button stay whole and clear of the panel, and closing the panel
    // gives the chat its width back.
    void infoPanelMakesRoomForTheChat_data() {
        QTest::addColumn<QSize>("size");
        // The two widths lie on either side of the 1180 used below, so one row covers a panel that
        // may be narrower and the other a panel at its full width.
        QTest::newRow("smallest window") << QSize(900, 600);
        QTest::newRow("large window") << QSize(1600, 1000);
    }
    void infoPanelMakesRoomForTheChat() {
        QFETCH(QSize, size);
        ViewFixture f({ChatKey{false, "p1"}});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(size);
        shell.show();
        f.answerConversations({conversation("c1", "p1", "Ann")});
        qobject_cast<ConversationListPane*>(shell.mainArea()->row(0)->left())->openRow(0);
        f.graph->flush();
        auto* chatPane = qobject_cast<ChatPane*>(shell.mainArea()->row(0)->right());
        ChatView* view = chatPane->chatView();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        // The chat's width without the panel, which it must give up while the panel is open and
        // get back exactly when it closes.
        const int alone = view->width();
        QTest::mouseClick(view->findChild<ChatHeader*>()->moreButton(), Qt::LeftButton);
        QVERIFY(chatPane->infoPanel());
        QTRY_VERIFY(chatPane->infoPanel()->isVisible());
        QTRY_VERIFY(view->width() < alone);

        // The window need not grow for it.
        QString minimums;
        // Collects the class name and least width of each visible direct child, such as "
        // InputBar:480", purely for the failure message: it shows which part is too wide.
        for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible())
                minimums += QStringLiteral(" %1:%2")
                                .arg(QString::fromLatin1(w->metaObject()->className()))
                                .arg(w->minimumSizeHint().width());
        }
        QVERIFY2(shell.minimumSizeHint().width() <= size.width(), qPrintable(minimums));
        // A layout that needs more room than the window has would push the window wider, so an
        // unchanged width shows that everything fits.
        QCOMPARE(shell.width(), size.width());
        // Every row of the panel is tall enough for its wrapped text.
        QList<QWidget*> rows;
        // The panel's rows come in two types, gathered into one list. The check that it is not
        // empty keeps the loop below from passing without having looked at anything.
        for (QWidget* row : chatPane->infoPanel()->findChildren<PanelItem*>()) rows << row;
        for (QWidget* row : chatPane->infoPanel()->findChildren<PanelSwitchItem*>()) rows << row;
        QVERIFY(!rows.isEmpty());
        for (QWidget* row : rows) {
            // heightForWidth gives the height the text needs once wrapped at the row's present
            // width; a lower row would cut off its last line.
            QVERIFY2(row->height() >= row->heightForWidth(row->width()),
                     qPrintable(row->objectName()));
        }

        // The widgets compared have different parents, so their own geometry cannot be compared.
        // Screen coordinates give them a common origin.
        const auto onScreen = [](const QWidget* w) {
            return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        };
        const QRect panel = onScreen(chatPane->infoPanel());
        const QRect chat = onScreen(view);
        QVERIFY(onScreen(&shell).contains(panel));
        // QRect::right() is the last pixel inside, left + width - 1. A chat from 0 with width 500
        // ends at 499, so a panel starting at 500 touches it without overlapping and passes.
        QVERIFY(chat.right() < panel.left());
        QVERIFY(view->width() >= ChatPane::kChatMinWidth);
        // Full width where there is room.
        if (size.width() >= 1180) QCOMPARE(panel.width(), ChatInfoPanel::kWidth);
        // Here x plus width is the first pixel past the list, one more than QRect::right() would
        // give, so being equal to the panel's left edge is allowed.
        QVERIFY(view->listView()->viewport()->mapToGlobal(QPoint(0, 0)).x() +
                    view->listView()->viewport()->width() <=
                panel.left());
        InputBar* bar = view->inputBar();
        QList<QWidget*> composer{bar->sendButton(), bar->field()};
        for (int i = 0; i < 5; ++i) composer << bar->toolButton(i);
        // Each control must be shown, lie inside the chat, stay clear of the panel and be no
        // narrower than its own minimum, so neither covering nor squeezing gets through.
        for (QWidget* w : composer) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            QVERIFY2(chat.contains(onScreen(w)), qPrintable(w->objectName()));
            QVERIFY2(!onScreen(w).intersects(panel), qPrintable(w->objectName()));
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
        }

        QTest::mouseClick(chatPane->infoPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(view->width(), alone);

        // Opened in a large window, the panel does not keep the window from
        // shrinking to its least size.
        shell.resize(1600, 1000);
        QTest::mouseClick(view->findChild<ChatHeader*>()->moreButton(), Qt::LeftButton);
        QTRY_VERIFY(chatPane->infoPanel() && chatPane->infoPanel()->isVisible());
        // Waits for the full width, so the shrinking below starts from the panel at its widest.
        QTRY_COMPARE(chatPane->infoPanel()->width(), ChatInfoPanel::kWidth);
        shell.resize(900, 600);
        // A top-level window cannot be made smaller than its layout allows. Had the panel kept its
        // full width as a minimum, the width would stop above 900.
        QCOMPARE(shell.width(), 900);
        // The window has its new size at once, but the chat and the panel may be laid out later,
        // so their edges are waited for.
        QTRY_VERIFY(onScreen(view).right() < onScreen(chatPane->infoPanel()).left());
        QTRY_VERIFY(onScreen(chatPane->infoPanel()).right() <= onScreen(&shell).right());
    }

    // A dialog dims the whole window as drawn on screen: title bar, rail,
    // list, chat and the information panel, also where they repaint while
    // it is open; closing it brings their colours back.
    void aDialogDimsTheWholeWindowPanelIncluded() {
        ViewFixture f({ChatKey{false, "p1"}});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        // The colours are read from the screen, so the window has to be really shown before the
        // first reading.
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        f.answerConversations({conversation("c1", "p1", "Ann")});
        qobject_cast<ConversationListPane*>(shell.mainArea()->row(0)->left())->openRow(0);
        f.graph->flush();
        auto* chatPane = qobject_cast<ChatPane*>(shell.mainArea()->row(0)->right());
        QTest::mouseClick(chatPane->chatView()->findChild<ChatHeader*>()->moreButton(),
                          Qt::LeftButton);
        ChatInfoPanel* panel = chatPane->infoPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());

        // One point in each part of the window, in that widget's own coordinates and worked out
        // once, so all the readings look at the same places.
        const QList<QPair<QWidget*, QPoint>> spots{
            {shell.titleBar(), QPoint(shell.titleBar()->width() / 2, 4)},
            {shell.sideRail(), QPoint(shell.sideRail()->width() / 2, 320)},
            {chatPane->chatView(), QPoint(chatPane->chatView()->width() / 2, 200)},
            {panel, QPoint(panel->width() / 2, panel->height() - 40)},
        };
        const auto colours = [&] {
            // Several rounds, because handling one event may post another, such as a layout change
            // that leads to a repaint.
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            // Takes the window's pixels from the screen instead of painting the widgets anew, so a
            // part that draws itself over the dimming shows up.
            const QImage screen = shell.screen()->grabWindow(shell.winId()).toImage();
            QList<int> out;
            for (const auto& [widget, at] : spots)
                out << screen.pixelColor(widget->mapTo(&shell, at)).lightness();
            return out;
        };
        const QList<int> before = colours();

        // Detached because the test has to go on while the dialog is open and unanswered.
        detach(panel->confirmClear(), lcUi);
        QTRY_VERIFY(openDialog(&shell));
        // Parts behind the barrier that repaint stay dimmed.
        panel->update();
        shell.titleBar()->update();
        const QList<int> dimmed = colours();
        for (qsizetype i = 0; i < spots.size(); ++i) {
            // Lightness runs from 0 to 255, and a drop of more than 30 is asked for: a spot at 240
            // must fall below 210. A slight change in drawing therefore does not pass as dimming.
            QVERIFY2(dimmed[i] < before[i] - 30, qPrintable(QStringLiteral("%1: %2 -> %3")
                                                                .arg(spots[i].first->objectName())
                                                                .arg(before[i])
                                                                .arg(dimmed[i])));
        }

        openDialog(&shell)->done(0);
        QTRY_VERIFY(!openDialog(&shell));
        // Compared exactly, so dimming left behind on a single spot fails the test.
        QCOMPARE(colours(), before);
    }

    // Only the chats tab and the tab shown at start are built before the
    // first frame; the others follow once the window has painted, with their
    // controls in the Tab order they would have had if built first (before
    // the title bar and the rail), and their "+" buttons wired.
    void otherTabsFollowTheFirstFrameInTheirTabOrder_data() {
        QTest::addColumn<int>("start");
        QTest::newRow("chats") << 0;
        QTest::newRow("contacts") << 1;
        QTest::newRow("groups") << 2;
    }
    void otherTabsFollowTheFirstFrameInTheirTabOrder() {
        QFETCH(int, start);
        ViewFixture f;
        FakeWindowHost host;
        // Set before the shell is built, because the start tab decides which rows the constructor
        // makes.
        f.graph->notifier(railTabProvider)->set(start);
        HomeShell shell(*f.graph, &host);
        MainArea* area = shell.mainArea();
        // Tab 0 is expected in each case. Starting at 2 gives built, not built, built; starting at
        // 0 gives only the first.
        for (int tab = 0; tab < 3; ++tab) QCOMPARE(area->isBuilt(tab), tab == 0 || tab == start);
        QCOMPARE(area->currentIndex(), start);
        shell.resize(1180, 760);
        shell.show();
        QTRY_VERIFY(area->isBuilt(0) && area->isBuilt(1) && area->isBuilt(2));
        // Adding the missing rows later must not move the user to another page, for instance by
        // shifting the index of the row on show.
        QCOMPARE(area->currentIndex(), start);
        QCOMPARE(area->currentWidget(), area->row(start));

        // Each Tab stop's place: rows 0 to 2, then the title bar, the rail.
        auto section = [&](QWidget* w) {
            for (int tab = 0; tab < 3; ++tab) {
                if (area->row(tab)->isAncestorOf(w)) return tab;
            }
            if (shell.titleBar()->isAncestorOf(w)) return 3;
            if (shell.sideRail()->isAncestorOf(w)) return 4;
            // A Tab stop outside the five sections yields -1, which then appears in the order and
            // fails the comparison.
            return -1;
        };
        QList<int> order;
        // Qt's focus chain is a ring, so walking on from the shell ends at the shell again. It
        // also contains widgets that Tab skips, which the focus policy check leaves out.
        for (QWidget* w = shell.nextInFocusChain(); w != &shell; w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus)) continue;
            const int s = section(w);
            // Only neighbours of the same section are merged. A late row whose controls were
            // scattered would give something like 0, 1, 0, 2, 3, 4 and fail.
            if (order.isEmpty() || order.last() != s) order.append(s);
        }
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));

        // The panes are found and wired even when their tab has never been opened, as happens for
        // at least one of them in each row.
        emit shell.findChild<ContactsListPane*>()->addFriendRequested();
        QVERIFY(shell.findChild<AddFriendDialog*>());
        emit shell.findChild<GroupsListPane*>()->createGroupRequested();
        QVERIFY(shell.findChild<CreateGroupDialog*>());
    }

    void contactsTabRefreshesEveryClick() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        int refreshes = 0;
        QObject::connect(shell.sideRail(), &SideRail::contactsTabClicked,
                         [&refreshes] { ++refreshes; });
        QTest::mouseClick(shell.sideRail()->tabIcon(1), Qt::LeftButton);
        // The tab is already current at this second click, so the signal has to follow the click
        // and not a change of tab.
        QTest::mouseClick(shell.sideRail()->tabIcon(1), Qt::LeftButton);
        QCOMPARE(refreshes, 2);
        // Another tab's click must leave the contacts count alone.
        QTest::mouseClick(shell.sideRail()->tabIcon(2), Qt::LeftButton);
        QCOMPARE(refreshes, 2);
    }

    void tabOutOfRangeShowsTheNearest() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        // The tabs run from 0 to 2, so 7 is shown as 2 and, further down, -3 as 0. The rail has to
        // mark the same tab that the main area shows.
        f.graph->notifier(railTabProvider)->set(7);
        f.graph->flush();
        QCOMPARE(shell.mainArea()->currentIndex(), 2);
        QVERIFY(shell.sideRail()->tabIcon(2)->selected());
        f.graph->notifier(railTabProvider)->set(-3);
        f.graph->flush();
        QCOMPARE(shell.mainArea()->currentIndex(), 0);
    }

    void signingOutLetsGoOfTheAccountsLists() {
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({ChatKey{false, "p1"}}, mia);
        FakeWindowHost host;
        // The shell as the application shows it: the root retires it at sign-out.
        TalvekApp app(*f.graph, &host);
        // With mia given to the fixture the application starts signed in, so its page is the home
        // shell. The cast gives null for another page, which the next check catches.
        auto* shell = qobject_cast<HomeShell*>(app.currentPage());
        QVERIFY(shell);
        f.answerConversations({conversation("c1", "p1", "Ann", 2)});
        auto* pane = qobject_cast<ConversationListPane*>(shell->mainArea()->row(0)->left());
        // Opening the chat gives its controller a second user besides the list, so both have to
        // let go of it at sign-out.
        pane->openRow(0);
        f.graph->flush();
        QCOMPARE(f.api->conversationCalls.size(), 1);
        // logout is run to its end here; null stands for no error. The shell and pane pointers are
        // not used after this, because the root retires the page they belong to.
        QVERIFY(test::runVoid(f.graph->notifier(authControllerProvider)->logout()) == nullptr);
        f.graph->flush();
        QCoreApplication::processEvents();
        // Nothing of the account is built again while signed out.
        QVERIFY(!f.graph->exists(conversationsProvider));
        QVERIFY(!f.graph->exists(chatControllerProvider(ChatKey{false, "p1"})));
        // Still the single call from the start: a list built again after the logout would have
        // asked once more and made it two.
        QCOMPARE(f.api->conversationCalls.size(), 1);
    }

    void captionButtons() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.show();
        TitleBar* bar = shell.titleBar();
        QTest::mouseClick(bar->pinButton(), Qt::LeftButton);
        // The fake host only records what it is asked, so the first click must turn on-top on and
        // the second turn it off again.
        QVERIFY(host.onTop);
        QCOMPARE(bar->pinButton()->iconKind(), IconKind::PinFilled);
        QVERIFY(bar->pinButton()->accent());
        QTest::mouseClick(bar->pinButton(), Qt::LeftButton);
        QVERIFY(!host.onTop);

        // A double click on the bar maximises (the button shows "restore");
        // the button then asks the window and restores it.
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 20));
        QVERIFY(host.maximized);
        QCOMPARE(bar->maximizeButton()->iconKind(), IconKind::Restore);
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(!host.maximized);
        QVERIFY(host.calls.contains(QStringLiteral("restore")));
        // The same button now maximises, since the window is no longer maximised: what it does
        // depends on the window's state at the click.
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(host.maximized);
        QCOMPARE(bar->maximizeButton()->iconKind(), IconKind::Restore);

        // These two buttons are looked up by object name, so renaming them in the title bar makes
        // the lookup return null here.
        QTest::mouseClick(bar->findChild<ui::IconButton*>(QStringLiteral("minimizeButton")),
                          Qt::LeftButton);
        QTest::mouseClick(bar->findChild<ui::IconButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        QVERIFY(host.calls.contains(QStringLiteral("minimize")));
        // The fake records the close without ending anything, so the shell is still there to be
        // checked.
        QCOMPARE(host.calls.last(), QStringLiteral("close"));
        // Presses on the buttons never dragged the window.
        QVERIFY(!host.calls.contains(QStringLiteral("drag")));
    }

    void titleBarMovesTheWindowOnlyOnceThePointerTravels() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.show();
        TitleBar* bar = shell.titleBar();
        const QPoint at(300, 20);
        // The platform sets this distance, so the moves are measured from it. With a distance of
        // 10, a move of 9 is still a click and one of 10 is a drag.
        const int distance = QApplication::startDragDistance();

        // A press alone, and a double click, leave the window manager out:
        // a move started at the press would take the second click away.
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QTest::mouseMove(bar, at + QPoint(distance - 1, 0));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at + QPoint(distance - 1, 0));
        QTest::mouseDClick(bar, Qt::LeftButton, {}, at);
        // The whole list is compared, so a "drag" from the short move before it would fail here
        // too.
        QCOMPARE(host.calls, QStringList{"maximize"});
        QTest::mouseDClick(bar, Qt::LeftButton, {}, at);
        QCOMPARE(host.calls, (QStringList{"maximize", "restore"}));

        // Past the drag distance the move starts, once.
        host.calls.clear();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        // Exactly the drag distance is already enough. The further move belongs to the same press
        // and must not ask for a second drag.
        QTest::mouseMove(bar, at + QPoint(distance, 0));
        QTest::mouseMove(bar, at + QPoint(distance + 10, 0));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at + QPoint(distance + 10, 0));
        QCOMPARE(host.calls, QStringList{"drag"});
        // A move without the button pressed drags nothing.
        QTest::mouseMove(bar, at + QPoint(3 * distance, 0));
        // The list still holds the one drag from before, so the release ended the press and the
        // bar kept nothing of it.
        QCOMPARE(host.calls, QStringList{"drag"});
    }
};

// Supplies main() with the application object the widgets need. The moc include below it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(HomeShellTest)
#include "home_shell_test.moc"

// What a screen reader finds in the login window and the signed-in window:
// every control a user can operate has a name in the UI's language and the
// role of what it is, and Tab reaches the controls in reading order.

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include "app/chat_info_items.h"
#include "app/chat_info_members.h"
#include "app/chat_info_panel.h"
#include "app/home_shell.h"
#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "features/auth/views/login_page.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/forward_picker_dialog.h"
#include "features/chat/views/history_search_dialog.h"
#include "features/chat/views/re_add_friend_dialog.h"
#include "features/chat/views/selection_bar.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/group_members_dialog.h"
#include "features/groups/views/group_tile.h"
#include "features/groups/views/groups_list_pane.h"
#include "features/groups/views/invite_members_dialog.h"
#include "features/groups/views/segment_tabs.h"
#include "features/home/views/side_rail.h"
#include "features/settings/views/account_card.h"
#include "features/settings/views/settings_dialog.h"
#include "features/settings/views/settings_rows.h"
#include "features/settings/views/settings_sections.h"
#include "login_fixture.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/image_viewer.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/theme.h"
#include "shared_ui/title_bar.h"
#include "shared_ui/view_clock.h"
#include "support/fake_window_host.h"
#include "support/silent_socket.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Matches by class, and qobject_cast accepts subclasses too, so a custom button derived from
// QAbstractButton counts here without being listed. isPlainClickable() relies on this to leave
// such widgets out.
bool isStandardControl(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QTextEdit*>(w) || qobject_cast<QComboBox*>(w);
}

// A widget of no control class that still asks to be operated: it shows the
// hand pointer, or it is a Tab stop and nothing else (a click does not
// focus it, as with this window's buttons). A row around a control of its
// own (a switch the whole row flips) is that control's, not one more.
bool isPlainClickable(QWidget* w) {
    if (isStandardControl(w)) return false;
    // A child without a cursor of its own reports its parent's. The WA_SetCursor test keeps the
    // labels inside a hand-pointer row from counting as clickable themselves. The focus policy is
    // compared for equality, so a StrongFocus widget does not match by its policy.
    const bool asks =
        (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor) ||
        w->focusPolicy() == Qt::TabFocus;
    if (!asks) return false;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        // isVisibleTo() ignores whether the window itself is shown, so a row in a window not yet
        // on screen is judged the same way. A control that is hidden inside the row does not take
        // the row's place.
        if (child->isVisibleTo(w) && isStandardControl(child)) return false;
    }
    return true;
}

bool isInteractive(QWidget* w) {
    return isStandardControl(w) || isPlainClickable(w);
}

QString accessibleName(QWidget* w) {
    // Asks the accessibility interface, not the widget's accessibleName property, because that is
    // what a screen reader gets. The interface may take the name from elsewhere: a push button
    // with a text but no accessible name still answers with its text. A widget without an
    // interface gives an empty name and so counts as unnamed.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The shown controls under `root` (outside `skip`) that a screen reader
// would announce without a name.
QStringList unnamedControls(QWidget* root, const QList<QWidget*>& skip = {}) {
    // findChildren() goes through all levels below root but leaves out root itself, so a caller
    // that cares about the root's own name has to check it separately.
    QStringList unnamed;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Hidden pages and modes are passed over here. A test therefore has to bring up each state
        // and walk again, as one walk speaks only for what is shown at that moment.
        if (!w->isVisibleTo(root) || !isInteractive(w)) continue;
        bool skipped = false;
        // Skipping a widget also skips everything inside it: s is either the control itself or one
        // of its ancestors.
        for (QWidget* s : skip) skipped = skipped || s == w || s->isAncestorOf(w);
        if (skipped) continue;
        if (accessibleName(w).trimmed().isEmpty()) {
            // An entry has the class and the object name, such as QWidget "pointer". Without an
            // object name the quotes are empty. A subclass that lacks Q_OBJECT appears under the
            // name of its nearest base class that has it.
            unnamed << QStringLiteral("%1 \"%2\"")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        }
    }
    return unnamed;
}

// The shown controls under `root` whose role is not what they are: a
// button (a check box when it has an on state, or a page tab, selected
// while on, when it switches pages), an editable text, or for a plain
// clickable widget any role of something operable.
QStringList misroledControls(QWidget* root) {
    QStringList wrong;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !isInteractive(w)) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QAccessible::Role expected = QAccessible::NoRole;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            expected = b->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
            // A page tab is accepted for a checkable button only if it reports itself as selected
            // exactly while the button is checked, and does not also claim to be checkable.
            // Otherwise the expected role stays CheckBox, which a PageTab does not match, so the
            // button is listed. A checked tab that reports selected as false ends up there.
            if (iface && b->isCheckable() && iface->role() == QAccessible::PageTab &&
                iface->state().selected == b->isChecked() && !iface->state().checkable) {
                expected = QAccessible::PageTab;
            }
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
            expected = QAccessible::EditableText;
        } else if (isPlainClickable(w)) {
            static const QList<QAccessible::Role> operable{
                QAccessible::Button, QAccessible::CheckBox, QAccessible::PageTab,
                QAccessible::Link,   QAccessible::ListItem, QAccessible::RadioButton};
            // If the widget already has an operable role, that role becomes the expected one and
            // the comparison below passes. Otherwise Button is expected, which the widget cannot
            // have at this point, since Button is in the list; so it is reported.
            expected =
                iface && operable.contains(iface->role()) ? iface->role() : QAccessible::Button;
        } else {
            // Combo boxes, item views and QTextEdit arrive here and are not judged by role. A test
            // that cares about one of them compares its role directly, as the settings test does
            // for the send key.
            continue;
        }
        // A missing interface is an error of its own, whatever role was expected.
        if (!iface || iface->role() != expected) {
            wrong << QStringLiteral("%1 \"%2\"")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        }
    }
    return wrong;
}

}  // namespace

// The tests share no state: each builds its own fixture and windows on the stack. A typical test
// brings a screen into a state by answering the calls its fixture recorded, lets the graph or the
// event loop catch up, and then walks the widgets with unnamedControls() or misroledControls().
// The walk is repeated inside QVERIFY2 so that a failure lists the offending controls.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    void everyLoginControlHasAName() {
        LoginFixture f;
        QVERIFY2(unnamedControls(f.page).isEmpty(),
                 qPrintable(unnamedControls(f.page).join(u", ")));
        // The code mode shows other controls.
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);
        QVERIFY2(unnamedControls(f.page).isEmpty(),
                 qPrintable(unnamedControls(f.page).join(u", ")));
        // While signing in the button shows a ring instead of its label; its
        // name is its own, not the label's.
        QCOMPARE(f.page->submitButton()->accessibleName(), QStringLiteral("登录"));
    }

    // The names have to follow the state. The eye is named after what the next press does, so it
    // changes from 显示密码 to 隐藏密码 once the password is shown. The secret field is reached through
    // the same accessor in both modes and changes from 密码 to 验证码.
    void loginNamesFollowWhatTheControlsDo() {
        LoginFixture f;
        QCOMPARE(accessibleName(f.page->accountField()), QStringLiteral("手机号 / 账号"));
        QCOMPARE(accessibleName(f.page->secretField()), QStringLiteral("密码"));
        QCOMPARE(accessibleName(f.page->eyeButton()), QStringLiteral("显示密码"));
        QTest::mouseClick(f.page->eyeButton(), Qt::LeftButton);
        QCOMPARE(accessibleName(f.page->eyeButton()), QStringLiteral("隐藏密码"));
        // If no child has this object name, the null pointer leads to an empty name, and the
        // comparison fails instead of crashing.
        QCOMPARE(accessibleName(f.page->findChild<QWidget*>("minimizeButton")),
                 QStringLiteral("最小化"));
        QCOMPARE(accessibleName(f.page->findChild<QWidget*>("closeButton")),
                 QStringLiteral("关闭"));
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);
        QCOMPARE(accessibleName(f.page->secretField()), QStringLiteral("验证码"));
    }

    void tabWalksTheLoginFormInReadingOrder() {
        LoginFixture f;
        f.top.activateWindow();
        // The focus arrives through the event loop after the window is activated, so this polls
        // for it. The account field is where the walk begins, which is why the list of expected
        // stops starts with the field after it.
        QTRY_VERIFY(f.page->accountField()->hasFocus());
        const QList<QWidget*> expected{f.page->secretField(), f.page->eyeButton(),
                                       f.page->submitButton(), f.page->modeButton()};
        for (QWidget* next : expected) {
            // The key goes to whatever has the focus now, so each step starts where the last one
            // ended. The comparison after it ends the test at the first stop that is out of order.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Space on the focused eye shows the password.
        f.page->eyeButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.page->eyeButton(), Qt::Key_Space);
        QCOMPARE(f.page->secretField()->echoMode(), QLineEdit::Normal);
    }

    void everyShellControlHasANameAndTheRoleOfAButton() {
        ViewFixture f({ChatKey{false, "p1"}});
        // Declared before the shell, which is given its address, so that it is destroyed after the
        // shell.
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations({conversation("c1", "p1", "Ann", 1)});
        // Every tab, including those built after the first frame.
        QTRY_VERIFY(shell.mainArea()->isBuilt(1) && shell.mainArea()->isBuilt(2));
        // With the other two tabs built, the walk still takes in only what is visible. The
        // contacts and groups pages have tests of their own that bring them to the front.
        QVERIFY2(unnamedControls(&shell).isEmpty(),
                 qPrintable(unnamedControls(&shell).join(u", ")));

        // Object names and the names a screen reader should hear while nothing has been pressed
        // yet. Pressing the pin or maximize button changes its name, which is checked after the
        // loop.
        const QList<std::pair<const char*, QString>> names{
            {"pinButton", "置顶"},   {"minimizeButton", "最小化"}, {"maximizeButton", "最大化"},
            {"closeButton", "关闭"}, {"railTab0", "消息"},         {"railTab1", "联系人"},
            {"railTab2", "群聊"},    {"railMenu", "设置"},
        };
        for (const auto& [objectName, name] : names) {
            auto* w = shell.findChild<QWidget*>(QString::fromLatin1(objectName));
            QVERIFY2(w, objectName);
            QCOMPARE(accessibleName(w), name);
            // The name compared just above is not empty, so the widget has an interface and the
            // pointer can be used below without a check.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            // A button; a toggle (a check box to a screen reader) when it
            // has an on state; the rail's tabs are page tabs.
            const auto* button = qobject_cast<QAbstractButton*>(w);
            QVERIFY(button);
            const QAccessible::Role expected =
                QString::fromLatin1(objectName).startsWith(QLatin1String("railTab"))
                    ? QAccessible::PageTab
                    : (button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button);
            QCOMPARE(iface->role(), expected);
            // Through the action interface a screen reader can press the button without a mouse or
            // key. A button without actions would be announced but could not be operated that way.
            QVERIFY(iface->actionInterface());
            QVERIFY(!iface->actionInterface()->actionNames().isEmpty());
        }
        // The rail's tabs say which one is selected (and nothing about
        // being checked); keep-on-top says whether it is on.
        auto* chats = QAccessible::queryAccessibleInterface(shell.sideRail()->tabIcon(0));
        QVERIFY(chats->state().selected);
        // misroledControls() relies on the same rule: a page tab that also claimed to be checkable
        // would be reported there.
        QVERIFY(!chats->state().checkable && !chats->state().checked);
        QVERIFY(
            !QAccessible::queryAccessibleInterface(shell.sideRail()->tabIcon(1))->state().selected);
        QTest::mouseClick(shell.titleBar()->pinButton(), Qt::LeftButton);
        QVERIFY(
            QAccessible::queryAccessibleInterface(shell.titleBar()->pinButton())->state().checked);
        // Name and state answer different questions. The state says that keep-on-top is on, while
        // the name says what the next press does, so 置顶 has become 取消置顶. The maximize button below
        // changes its name in the same way, to 还原.
        QCOMPARE(accessibleName(shell.titleBar()->pinButton()), QStringLiteral("取消置顶"));
        QTest::mouseClick(shell.titleBar()->maximizeButton(), Qt::LeftButton);
        QCOMPARE(accessibleName(shell.titleBar()->maximizeButton()), QStringLiteral("还原"));
    }

    // The walk itself: a widget that only paints yet takes clicks or Tab
    // is caught until it has a name and the role of a button.
    void aPlainClickableWidgetNeedsANameAndARole() {
        ViewFixture f;
        QWidget window;
        auto* pointer = new QWidget(&window);
        pointer->setObjectName(QStringLiteral("pointer"));
        // Setting a cursor also sets WA_SetCursor, so this widget matches by its pointer alone;
        // the next one matches by its focus policy alone. Between them they cover both conditions
        // in isPlainClickable().
        pointer->setCursor(Qt::PointingHandCursor);
        auto* tabStop = new QWidget(&window);
        tabStop->setObjectName(QStringLiteral("tabStop"));
        tabStop->setFocusPolicy(Qt::TabFocus);
        window.show();
        // The walks list widgets in the order findChildren() returns them, which for these
        // siblings is the order in which they were made.
        const QStringList both{"QWidget \"pointer\"", "QWidget \"tabStop\""};
        QCOMPARE(unnamedControls(&window), both);
        QCOMPARE(misroledControls(&window), both);
        // A name alone is not enough: the widget would be announced without saying that it can be
        // pressed. So the role walk must still list both widgets.
        pointer->setAccessibleName(QStringLiteral("named only"));
        QCOMPARE(misroledControls(&window), both);

        // An avatar made a button passes, and Enter and Space open it.
        auto* avatar =
            new Avatar(*f.graph, QStringLiteral("Bob"), std::nullopt, 20, false, {}, &window);
        avatar->makeButton(QStringLiteral("查看头像"));
        avatar->show();
        QCOMPARE(accessibleName(avatar), QStringLiteral("查看头像"));
        QCOMPARE(QAccessible::queryAccessibleInterface(avatar)->role(), QAccessible::Button);
        // The list is the same as before the avatar was added, so the avatar itself passes the
        // role walk.
        QCOMPARE(misroledControls(&window), both);
        int opened = 0;
        connect(avatar, &Avatar::clicked, this, [&] { ++opened; });
        // Return and Enter are different key codes, the main key and the one on the number pad, so
        // a handler has to accept both. Three keys make three clicks.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(avatar, key);
        QCOMPARE(opened, 3);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(avatar);
        // The screen reader's way to press must end in the same clicked signal as the keys, which
        // brings the count from 3 to 4.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened, 4);
    }

    // Tab onto the title bar's and the rail's buttons lands on real
    // focusable widgets with their role, focused while they have the focus
    // (what a screen reader's focus event points at), and moves on from
    // one to the next.
    void theCaptionAndRailButtonsTakeTheFocusWithTheirRoles() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        shell.activateWindow();
        // Only an active window has a focus widget, so every focus check below depends on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        const char* names[] = {"pinButton", "minimizeButton", "maximizeButton", "closeButton",
                               "railTab0",  "railTab1",       "railTab2",       "railMenu"};
        // Sets the starting point by hand. From here on, the loop checks that the focus is on the
        // current name and then presses Tab, so each pass also proves that the Tab of the pass
        // before landed in the right place.
        shell.findChild<QWidget*>(QString::fromLatin1(names[0]))->setFocus(Qt::TabFocusReason);
        for (const char* name : names) {
            auto* button = shell.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            QCOMPARE(QApplication::focusWidget(), button);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            // The interface has to stand for the button itself, not for some inner or outer
            // widget, as otherwise a focus event would point the screen reader at the wrong
            // object.
            QCOMPARE(iface->object(), button);
            QVERIFY2(iface->state().focused && iface->state().focusable, name);
            QVERIFY2(iface->role() == QAccessible::Button ||
                         iface->role() == QAccessible::PageTab ||
                         iface->role() == QAccessible::CheckBox,
                     name);
            QTest::keyClick(button, Qt::Key_Tab);
            // For the last name, railMenu, this is the only check after Tab: the focus must leave
            // it, but where it goes is left open.
            QVERIFY2(!QAccessible::queryAccessibleInterface(button)->state().focused, name);
        }
    }

    void everyContactsControlHasAName() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        // Tab 1 is the contacts tab. It is chosen before show(), so the shell comes up with that
        // page in front.
        f.graph->notifier(railTabProvider)->set(1);
        shell.show();
        f.graph->flush();
        Friend bob;
        bob.id = QStringLiteral("u2");
        bob.nickname = QStringLiteral("Bob");
        f.answerFriends({bob});
        FriendRequest ann;
        ann.id = QStringLiteral("r1");
        ann.fromUser.id = QStringLiteral("u1");
        ann.fromUser.nickname = QStringLiteral("Ann");
        f.answerRequests({ann});
        // The list with a friend's card, then the new-friends page.
        f.graph->notifier(selectedFriendProvider)->set(bob);
        f.graph->flush();
        QVERIFY2(unnamedControls(&shell).isEmpty(),
                 qPrintable(unnamedControls(&shell).join(u", ")));
        // The friend's card and the new-friends page are two views of the same tab, so they need a
        // walk each. The flush after the change comes before the walk, so that the widgets follow
        // the provider first.
        f.graph->notifier(contactsViewProvider)->set(ContactsView::newFriends);
        f.graph->flush();
        QVERIFY2(unnamedControls(&shell).isEmpty(),
                 qPrintable(unnamedControls(&shell).join(u", ")));
    }

    void everyContactsDialogControlHasAName() {
        ViewFixture f;
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        window.show();
        // The bare window holds no widget that would ask for the friends, so the test asks for the
        // provider itself before it answers with the list.
        f.graph->notifier(friendsProvider);
        Friend bob;
        bob.id = QStringLiteral("u2");
        bob.nickname = QStringLiteral("Bob");
        bob.isFriend = true;
        f.answerFriends({bob});
        // Walks again on each call and starts at the window, so it covers every dialog open over
        // it at that moment, including one stacked on another.
        auto unnamedIn = [&] { return unnamedControls(&window).join(u", "); };

        // The add-friend dialog with a stranger and a friend found, then the
        // request dialog on top of it.
        AddFriendDialog* add = AddFriendDialog::open(*f.graph, &window);
        add->searchField()->setText(QStringLiteral("138"));
        add->searchButton()->click();
        Friend cy;
        cy.id = QStringLiteral("u3");
        cy.nickname = QStringLiteral("Cy");
        // last() is the call made by the click above. Bob is marked as a friend and Cy is not, so
        // the results hold both kinds of row, and with them the different controls each can have.
        f.friendApi->searchCalls.last()->result.resolve({cy, bob});
        f.graph->flush();
        QVERIFY2(unnamedIn().isEmpty(), qPrintable(unnamedIn()));
        // add() returns a task. Detaching it lets the test go on while the request dialog is open,
        // so that the dialog can be walked and then closed from here.
        detach(add->add(cy), lcUi);
        QCoreApplication::processEvents();
        QVERIFY(window.findChild<AddRequestDialog*>());
        QVERIFY2(unnamedIn().isEmpty(), qPrintable(unnamedIn()));
        // Closes the request dialog first and lets its events run, then the search dialog beneath
        // it, so that the profile card is walked on its own afterwards.
        if (auto* d = openDialog(&window)) d->done(0);
        QCoreApplication::processEvents();
        add->close();

        // The profile card of a friend.
        ProfileDialog::open(*f.graph, &window, QStringLiteral("u2"), QStringLiteral("Bob"),
                            std::nullopt);
        f.friendApi->detailCalls.last()->result.resolve(bob);
        f.graph->flush();
        QVERIFY2(unnamedIn().isEmpty(), qPrintable(unnamedIn()));
    }

    // The message actions: the selection bar, the forward picker (each
    // conversation by its title) and the re-add dialog.
    void everyMessageActionControlHasAName() {
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({ChatKey{false, "peer"}}, mia);
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        auto* view = new ChatView(*f.graph, QStringLiteral("peer"), QStringLiteral("Peer"), false,
                                  std::nullopt, &window);
        // The window has no layout, so the view has to be given its size by hand.
        view->setGeometry(window.rect());
        window.show();
        Message m;
        m.id = QStringLiteral("m1");
        m.senderId = QStringLiteral("peer");
        m.content = QStringLiteral("hi");
        m.setCreatedAt(f.clock.now());
        f.answerHistory(QStringLiteral("peer"), {m});
        // No conversation list is on screen here. The test reads the provider itself before it
        // answers, so that the forward picker has conversations to offer.
        f.graph->read(conversationsProvider);
        f.answerConversations(
            {conversation("c1", "peer", "Peer"), conversation("c2", "g1", "Team", 0, true)});

        // The id is that of the message answered as history above, so the selection refers to a
        // message the view has loaded. selectedMessages() below depends on this.
        view->enterMultiSelect(QStringLiteral("m1"));
        // The walk starts at the bar, so the rest of the chat view is not judged here.
        QVERIFY2(unnamedControls(view->selectionBar()).isEmpty(),
                 qPrintable(unnamedControls(view->selectionBar()).join(u", ")));
        QCOMPARE(accessibleName(view->selectionBar()->forwardButton()), QStringLiteral("转发"));

        detach(view->forwardMessages(view->selectedMessages()), lcUi);
        QCoreApplication::processEvents();
        auto* picker = window.findChild<ForwardPickerDialog*>();
        QVERIFY(picker);
        // Starting at the open dialog keeps the chat view beneath it out of the walk. A name
        // missing there would otherwise be blamed on the picker.
        QVERIFY2(unnamedControls(openDialog(&window)).isEmpty(),
                 qPrintable(unnamedControls(openDialog(&window)).join(u", ")));
        // The conversations were given as Peer, then Team, so the last row must be the group and
        // must be announced by its title.
        QCOMPARE(accessibleName(picker->rows().last()), QStringLiteral("Team"));
        // The picker has to be gone before the re-add dialog opens, because openDialog() is used
        // again below to find that one.
        openDialog(&window)->done(0);
        QCoreApplication::processEvents();

        detach(view->reAddFriend(), lcUi);
        QCoreApplication::processEvents();
        auto* readd = window.findChild<ReAddFriendDialog*>();
        QVERIFY(readd);
        QVERIFY2(unnamedControls(openDialog(&window)).isEmpty(),
                 qPrintable(unnamedControls(openDialog(&window)).join(u", ")));
        QCOMPARE(accessibleName(readd->field()), QStringLiteral("验证信息"));
        openDialog(&window)->done(0);
        QCoreApplication::processEvents();
    }

    // The picture viewer: its round buttons are named buttons (their only
    // label is an icon), the picture and the broken mark say what they are.
    void everyViewerControlHasANameAndRole() {
        ViewFixture f;
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(900, 640);
        window.show();
        // The picture is put in the cache under its address before the viewer asks for it, so this
        // part of the test needs no server.
        f.images->insert(QStringLiteral("http://127.0.0.1:9/p.png"),
                         QImage(60, 40, QImage::Format_RGB32));
        ImageViewer* viewer =
            openImageViewer(*f.graph, &window, QStringLiteral("http://127.0.0.1:9/p.png"));
        QVERIFY2(unnamedControls(&window).isEmpty(),
                 qPrintable(unnamedControls(&window).join(u", ")));
        QCOMPARE(accessibleName(viewer), QStringLiteral("图片查看器"));
        QCOMPARE(accessibleName(viewer->pictureView()), QStringLiteral("图片"));
        const QList<QPair<ui::IconButton*, QString>> buttons{{viewer->copyButton(), "复制"},
                                                             {viewer->saveButton(), "保存"},
                                                             {viewer->closeButton(), "关闭"}};
        for (const auto& [button, name] : buttons) {
            QCOMPARE(accessibleName(button), name);
            // The tool tip has to agree with the spoken name, as both stand in for the label that
            // an icon button does not have.
            QCOMPARE(button->toolTip(), name);
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::Button);
        }
        viewer->dismiss();

        // A picture that cannot be loaded (nothing listens there).
        ImageViewer* broken =
            openImageViewer(*f.graph, &window, QStringLiteral("http://127.0.0.1:9/gone.png"));
        // The failure is reported only after the load has been tried, so this polls until the
        // viewer has changed its phase. The mark is checked after that.
        QTRY_COMPARE(broken->phase(), ImageViewer::Phase::broken);
        QVERIFY(broken->brokenMark()->isVisible());
        QCOMPARE(accessibleName(broken->brokenMark()), QStringLiteral("图片加载失败"));
    }

    void everyChatPanelAndMemberControlHasANameAndARole() {
        User me;
        me.id = QStringLiteral("me");
        me.nickname = QStringLiteral("Me");
        ViewFixture f({}, me);
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        window.show();
        f.graph->read(authControllerProvider);
        f.graph->notifier(friendsProvider);
        Friend dan;
        dan.id = QStringLiteral("u4");
        dan.nickname = QStringLiteral("Dan");
        dan.isFriend = true;
        f.answerFriends({dan});
        auto with = [](const char* id, const char* name, GroupRole role) {
            GroupMember m;
            m.id = QString::fromUtf8(id);
            m.nickname = QString::fromUtf8(name);
            m.role = role;
            return m;
        };
        // The reply is stored under the group's id before the panel for g1 is made. "me" is both
        // the signed-in user and the owner of the group, and the member dialog's manage mode below
        // is tested from that position.
        f.groupApi->membersReplies.insert(
            QStringLiteral("g1"),
            {with("me", "Me", GroupRole::owner), with("u2", "Bob", GroupRole::admin),
             with("u3", "Cy", GroupRole::member)});
        // Runs both walks over the whole window, so it covers the panel and any dialog open on
        // top. The label says which state failed, as in: group panel: QWidget "".
        auto check = [&](const char* where) {
            const QStringList unnamed = unnamedControls(&window);
            const QStringList misroled = misroledControls(&window);
            QVERIFY2(unnamed.isEmpty(), qPrintable(QString::fromUtf8(where) + QStringLiteral(": ") +
                                                   unnamed.join(u", ")));
            QVERIFY2(misroled.isEmpty(), qPrintable(QString::fromUtf8(where) +
                                                    QStringLiteral(": ") + misroled.join(u", ")));
        };

        // The panel of a private chat, its switch a check box that says
        // whether it is on.
        auto* panel = new ChatInfoPanel(*f.graph, ChatInfoTarget{"Bob", "u2", std::nullopt, false},
                                        {}, &window);
        // Placed by hand since the window has no layout. A panel left without a size would not
        // stand where its dialogs and controls are tested.
        panel->setGeometry(660, 0, ChatInfoPanel::kWidth, 760);
        panel->show();
        check("private panel");
        QCOMPARE(accessibleName(panel->screenshotSwitch()), QStringLiteral("截屏通知"));
        panel->screenshotSwitch()->click();
        // One click must turn the switch on, and the interface must follow it without being told
        // separately.
        QVERIFY(QAccessible::queryAccessibleInterface(panel->screenshotSwitch())->state().checked);
        // The item's name carries its current value after the label, so that a listener learns the
        // setting without opening the sheet.
        QCOMPARE(accessibleName(panel->cleanItem()), QStringLiteral("消息定时清理：关闭"));
        detach(panel->openReport(), lcUi);
        check("report dialog");
        // Each dialog is closed before the next one opens, so that the label passed to check()
        // fits what is on screen.
        openDialog(&window)->done(-1);
        detach(panel->openCleanOptions(), lcUi);
        check("clean-up sheet");
        openDialog(&window)->done(-1);
        // Deleted at once, not later, so that the walks below find only the group's panel in the
        // window.
        delete panel;

        // A group's panel, its member dialog in manage mode, the invitation.
        panel =
            new ChatInfoPanel(*f.graph, ChatInfoTarget{"G", "g1", std::nullopt, true}, {}, &window);
        panel->setGeometry(660, 0, ChatInfoPanel::kWidth, 760);
        panel->show();
        f.graph->flush();
        check("group panel");
        // The count is that of the three members stored for g1 above.
        QCOMPARE(accessibleName(panel->membersSection()), QStringLiteral("群成员，3人"));
        panel->openMembers();
        auto* members = window.findChild<GroupMembersDialog*>();
        QVERIFY(members);
        check("member dialog");
        members->manageButton()->click();
        // Manage mode brings controls that were not shown before, so the same dialog is walked a
        // second time.
        check("member dialog, manage mode");
        QVERIFY(window.findChild<QAbstractButton*>("removeMember"));
        // The remove buttons share one object name, so the spoken name has to say whom each would
        // remove. The first one found belongs to Bob, not to the owner, who comes first in the
        // member list.
        QCOMPARE(accessibleName(window.findChild<QAbstractButton*>("removeMember")),
                 QStringLiteral("移出 Bob"));
        members->manageButton()->click();
        detach(members->openInvite(), lcUi);
        auto* invite = InviteMembersDialog::current(&window);
        QVERIFY(invite);
        // Dan is the only friend and his id, u4, is not among the group's members, so there is a
        // row for him to tick. The click must show up as a checked state, which is read after the
        // walk.
        invite->rows().first()->click();
        check("invitation");
        QVERIFY(QAccessible::queryAccessibleInterface(invite->rows().first())->state().checked);
    }

    void everyGroupsControlHasANameAndItsRole() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        f.graph->notifier(railTabProvider)->set(2);
        shell.show();
        f.graph->flush();
        auto unnamedIn = [&] { return unnamedControls(&shell).join(u", "); };
        auto* pane = shell.findChild<GroupsListPane*>();

        // The retry view, then a tile in every segment.
        f.groupApi->groupsCalls.last()->result.fail(
            std::make_exception_ptr(std::runtime_error("offline")));
        f.graph->flush();
        QVERIFY2(unnamedIn().isEmpty(), qPrintable(unnamedIn()));
        // The answer to this refresh is given by the next statement, so the task is detached:
        // waiting for it here would keep the test from ever giving that answer.
        detach(f.graph->notifier(groupsProvider)->refresh(), lcUi);
        // One group for each role, so that each of the three segments has a tile to look at.
        f.answerGroups({group("g1", "Family", GroupRole::owner),
                        group("g2", "Work", GroupRole::admin),
                        group("g3", "Hiking", GroupRole::member)});
        for (int segment = 0; segment < 3; ++segment) {
            f.graph->notifier(groupsTabProvider)->set(segment);
            f.graph->flush();
            QVERIFY2(unnamedIn().isEmpty(), qPrintable(unnamedIn()));
            // value(0) gives a null pointer for an empty list, so a segment without tiles fails at
            // the check below instead of reading past the end.
            GroupTile* tile = pane->tiles().value(0);
            QVERIFY(tile);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tile);
            QCOMPARE(iface->role(), QAccessible::Button);
            // The chosen segment is announced as such.
            SegChip* chip = pane->segmentTabs()->chip(segment);
            QVERIFY(QAccessible::queryAccessibleInterface(chip)->state().checked);
            // Compares with the following chip, wrapping round: for segment 2 this is chip 0. It
            // shows that the mark has moved with the choice and not just been added to another
            // chip.
            QVERIFY(
                !QAccessible::queryAccessibleInterface(pane->segmentTabs()->chip((segment + 1) % 3))
                     ->state()
                     .checked);
        }
    }

    void everyCreateGroupControlHasAName() {
        ViewFixture f;
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        window.show();
        CreateGroupDialog* dialog = CreateGroupDialog::open(*f.graph, &window);
        f.graph->flush();
        f.answerFriends({person("u1", "Ann"), person("u2", "Bob")});
        // The friend is ticked by id. Bob was given second, so his row is at index 1, while Ann's
        // at index 0 has to stay unticked.
        dialog->toggle(QStringLiteral("u2"));
        QVERIFY2(unnamedControls(&window).isEmpty(),
                 qPrintable(unnamedControls(&window).join(u", ")));
        // A ticked friend reads as checked.
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(dialog->rows()[1]);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Bob"));
        QVERIFY(row->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(dialog->rows()[0])->state().checked);
    }

    // The global search's field, results and rows, and the history search
    // dialog with its field and list.
    void everySearchControlHasAName() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        // Puts the shell on the fixture's clock, so that time passes for the search field only
        // when the test moves it on.
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations({conversation("c1", "p1", "Ann"), conversation("c2", "p2", "Bo")});
        auto* list = shell.findChild<ConversationListPane*>();
        // The text occurs in the title "Ann" and also in the message "and then", so both a
        // conversation and a message can be found.
        list->searchField()->setText(QStringLiteral("an"));
        f.graph->flush();
        // Moves the clock past the pause after typing, without any real waiting. The searches are
        // answered only after this step.
        f.clock.advance(350);
        Message hit = message("m1", "p2", "and then", QDateTime(QDate(2025, 12, 10), QTime(9, 0)));
        // The two chats are answered one by one: nothing for p1, one message for p2. The pane is
        // expected to show its results once both are in.
        f.answerSearch(QStringLiteral("p1"), {});
        f.answerSearch(QStringLiteral("p2"), {hit});
        QCOMPARE(list->shows(), ConversationListPane::Shows::results);
        QVERIFY2(unnamedControls(&shell).isEmpty(),
                 qPrintable(unnamedControls(&shell).join(u", ")));
        QCOMPARE(accessibleName(list->searchField()), QStringLiteral("搜索"));
        QCOMPARE(accessibleName(list->resultsView()), QStringLiteral("搜索结果"));
        // Every row is announced: sections and states by their text, results
        // by their conversation and line.
        auto* results = list->resultsView()->resultsModel();
        for (int r = 0; r < results->rowCount(); ++r) {
            // Result rows are items of a model, not widgets, so unnamedControls() cannot see them.
            // What a screen reader is told about a row comes from the model's accessible roles,
            // which is why these are read here.
            QVERIFY(!results->data(results->index(r), Qt::AccessibleTextRole).toString().isEmpty());
        }
        // The message hit comes last in the list. Its description is the line that was found,
        // which tells apart several hits from the same conversation.
        QCOMPARE(
            results->data(results->index(results->rowCount() - 1), Qt::AccessibleDescriptionRole)
                .toString(),
            QStringLiteral("and then"));

        const QList<Message> loaded{message(QStringLiteral("m1"), QStringLiteral("p2"),
                                            QStringLiteral("hello"),
                                            QDateTime(QDate(2025, 12, 10), QTime(9, 0)))};
        // The lambda captures nothing and takes all it needs as parameters. Parameters live in the
        // coroutine's own frame, while captures would belong to the lambda object and could be
        // gone when the coroutine resumes.
        auto ask = [](QWidget* over, QList<Message> messages) -> QCoro::Task<> {
            co_await askHistoryMessage(over, std::move(messages), QStringLiteral("me"),
                                       QStringLiteral("Bo"), messagePreview);
        };
        detach(ask(&shell, loaded), lcUi);
        auto* dialog = openDialog(&shell);
        QVERIFY(dialog);
        // Types a part of "hello", the one message passed in, so that the dialog is walked with a
        // search under way.
        dialog->findChild<QLineEdit*>(QStringLiteral("historySearchField"))
            ->setText(QStringLiteral("he"));
        QVERIFY2(unnamedControls(dialog).isEmpty(),
                 qPrintable(unnamedControls(dialog).join(u", ")));
        QCOMPARE(
            accessibleName(dialog->findChild<QLineEdit*>(QStringLiteral("historySearchField"))),
            QStringLiteral("查找聊天记录"));
        QCOMPARE(
            accessibleName(dialog->findChild<QWidget*>(QStringLiteral("historySearchResults"))),
            QStringLiteral("查找结果"));
        dialog->done(-1);
    }

    // The settings: navigation items, switches, the drop-down, the row
    // buttons and the text buttons, in every state the dialog has.
    void everySettingsControlHasANameAndItsRole() {
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({}, mia);
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(1180, 760);
        window.show();
        SettingsDialog* dialog = SettingsDialog::open(*f.graph, &window);
        f.graph->flush();
        // Loading, then the privacy settings failing: "重试" is a button.
        QVERIFY2(unnamedControls(&window).isEmpty(),
                 qPrintable(unnamedControls(&window).join(u", ")));
        // Fails the request that opening the dialog has made, which puts the privacy section into
        // the state with its retry button.
        f.settingsApi->getCalls.last()->result.fail(
            std::make_exception_ptr(std::runtime_error("offline")));
        f.graph->flush();
        QCOMPARE(accessibleName(dialog->privacySection()->retryButton()), QStringLiteral("重试"));
        QVERIFY2(unnamedControls(&window).isEmpty(),
                 qPrintable(unnamedControls(&window).join(u", ")));
        // The switches, and a newer version with "立即更新".
        dialog->privacySection()->retryButton()->click();
        f.graph->flush();
        // last() is now the request made by the retry; the one before it has already failed.
        // Without the flush above, this could still pick the old call.
        f.settingsApi->getCalls.last()->result.resolve({});
        f.graph->flush();
        UpdateInfo found;
        found.hasUpdate = true;
        found.latestVersion = QStringLiteral("2.0.0");
        found.downloadUrl = QStringLiteral("https://x/setup.exe");
        dialog->updateSection()->checkButton()->click();
        // Answers the check that the button has just started. The events processed next let the
        // waiting code go on and show the result before the walks.
        f.updates->checks.last().resolve(found);
        QCoreApplication::processEvents();
        QVERIFY2(unnamedControls(&window).isEmpty(),
                 qPrintable(unnamedControls(&window).join(u", ")));
        // The roles are walked once, in the state where the switches and the update offer are both
        // on screen.
        QVERIFY2(misroledControls(&window).isEmpty(),
                 qPrintable(misroledControls(&window).join(u", ")));

        // The navigation: page tabs, the active one selected; the update
        // item says what its tag shows.
        QAccessibleInterface* account = QAccessible::queryAccessibleInterface(dialog->navItem(0));
        QCOMPARE(account->text(QAccessible::Name), QStringLiteral("账号信息"));
        QCOMPARE(account->role(), QAccessible::PageTab);
        // The dialog opens on the first section, so its item must be the selected one. Item 5, the
        // update item, must not be, although it has news to show.
        QVERIFY(account->state().selected);
        QAccessibleInterface* update = QAccessible::queryAccessibleInterface(dialog->navItem(5));
        QVERIFY(!update->state().selected);
        // The tag is only drawn on the item, so its meaning has to reach the screen reader as a
        // description. It follows from the newer version found above.
        QCOMPARE(update->text(QAccessible::Description), QStringLiteral("有新版本"));
        // A switch is a check box with its row's label, also while disabled.
        NotificationSection* n = dialog->notificationSection();
        QAccessibleInterface* sound =
            QAccessible::queryAccessibleInterface(n->soundRow()->toggle());
        QCOMPARE(sound->role(), QAccessible::CheckBox);
        QCOMPARE(sound->text(QAccessible::Name), QStringLiteral("新消息通知声音"));
        QVERIFY(sound->state().checked);
        // Switching notifications off disables the sound switch, which depends on them. It must
        // then report itself as disabled, not vanish or lose its role.
        n->notifyRow()->toggle()->click();
        QVERIFY(QAccessible::queryAccessibleInterface(n->soundRow()->toggle())->state().disabled);
        // The send key is a combo box named after its row: by its own name,
        // and by its row's label, which is what a Linux screen reader reads
        // (there a combo box's name is its current text).
        QComboBox* box = dialog->shortcutSection()->sendKeyBox();
        QAccessibleInterface* sendKey = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(sendKey->role(), QAccessible::ComboBox);
        QCOMPARE(box->accessibleName(), QStringLiteral("发送消息"));
        // Collects the names of all labels tied to the box. Comparing the whole list shows that
        // there is exactly one label and that it is the right one.
        QStringList labels;
        for (const auto& [other, relation] : sendKey->relations(QAccessible::Label)) {
            labels << other->text(QAccessible::Name);
        }
        QCOMPARE(labels, QStringList{"发送消息"});
        // The clear-cache row is one button that says what it would free.
        QAbstractButton* clear = dialog->generalSection()->clearRow()->actionButton();
        QCOMPARE(QAccessible::queryAccessibleInterface(clear)->role(), QAccessible::Button);
        // Only the start is compared, because what follows the colon depends on the size of the
        // cache.
        QVERIFY(accessibleName(clear).startsWith(QStringLiteral("清除缓存：")));
        QCOMPARE(accessibleName(dialog->accountCard()->copyButton()), QStringLiteral("复制岚舟号"));
        QCOMPARE(accessibleName(dialog->closeButton()), QStringLiteral("关闭"));

        // Tab walks the navigation from the first item to the next.
        dialog->navItem(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->navItem(0), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->navItem(1));
        // Space on a focused item jumps there.
        QTest::keyClick(dialog->navItem(1), Qt::Key_Space);
        // The focus alone was checked after Tab; it is Space that has to make the focused item the
        // active section.
        QCOMPARE(dialog->activeSection(), 1);
    }

    void railTabsWorkFromTheKeyboardAndTheAccessibilityAction() {
        ViewFixture f;
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.show();
        RailIcon* contacts = shell.sideRail()->tabIcon(1);
        // TabFocus alone means that a mouse click does not take the focus away from where the user
        // was typing, while Tab still reaches the icon.
        QCOMPARE(contacts->focusPolicy(), Qt::TabFocus);
        contacts->setFocus(Qt::TabFocusReason);
        QTest::keyClick(contacts, Qt::Key_Space);
        f.graph->flush();
        // Both ends are checked: the provider that holds the chosen tab, and the icon that is
        // drawn as selected. The flush before this lets the change travel from one to the other.
        QCOMPARE(f.graph->read(railTabProvider), 1);
        QVERIFY(contacts->selected());
        // A screen reader's action (Qt plays it as a short animated click).
        QAccessibleInterface* groups =
            QAccessible::queryAccessibleInterface(shell.sideRail()->tabIcon(2));
        // Takes the first action the icon offers. If it offered none, value(0) would give an empty
        // name and the tab below would not change.
        const QString action = groups->actionInterface()->actionNames().value(0);
        groups->actionInterface()->doAction(action);
        // QTRY_VERIFY evaluates its expression again on each try, so the comma puts a flush before
        // every read. The extra parentheses keep the macro from taking the comma as the end of its
        // argument.
        QTRY_VERIFY((f.graph->flush(), f.graph->read(railTabProvider) == 2));
        QVERIFY(shell.sideRail()->tabIcon(2)->selected());
        // Pressing the selected tab again keeps it selected.
        groups->actionInterface()->doAction(action);
        // Nothing is supposed to change this time, so there is no condition to poll for. The fixed
        // wait gives the animated click time to finish before the state is read.
        QTest::qWait(200);
        f.graph->flush();
        QVERIFY(shell.sideRail()->tabIcon(2)->selected());
        QCOMPARE(f.graph->read(railTabProvider), 2);
    }
};

// The test class has Q_OBJECT and lives in a .cpp file, so its moc output has to be included after
// it. Without that, Qt Test could not find the slots and the program would not link.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
#include "core/utils/log_categories.h"

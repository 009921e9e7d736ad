// The signed-in window driven by the keyboard alone: buttons answer Enter
// and Space, Tab walks the screen in reading order and leaves the composer,
// an opened chat is ready to type in, and the messages can be walked, their
// menu and pictures opened, without a mouse.

#include <QtTest>

#include <QAbstractButton>
#include <QPlainTextEdit>

#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/message_menu.h"
#include "features/conversations/views/add_menu_button.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/conversations/views/conversation_list_view.h"
#include "features/home/views/side_rail.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/focus_trap.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_viewer.h"
#include "shared_ui/theme.h"
#include "shared_ui/title_bar.h"
#include "shared_ui/view_clock.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// The signed-in window with one chat, "Ann", in the list.
struct Shell {
    ViewFixture f{{ChatKey{false, "p1"}}, signedInMia()};
    FakeWindowHost host;
    HomeShell shell{*f.graph, &host};

    Shell() {
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        shell.show();
        shell.activateWindow();
        f.answerConversations({conversation("c1", "p1", "Ann")});
    }
    ConversationListPane* list() const { return shell.findChild<ConversationListPane*>(); }
    ChatView* chat() const { return shell.findChild<ChatPane*>()->chatView(); }
    // Opens Ann's chat the way the list's Enter does.
    void openChat() {
        ConversationListView* rows = list()->listView();
        rows->setFocus(Qt::TabFocusReason);
        rows->setCurrentIndex(rows->model()->index(0, 0));
        QTest::keyClick(rows, Qt::Key_Return);
        f.graph->flush();
    }
};

QWidget* focused() {
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focused(), key, mods);
}

}  // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    // The rail's settings button as one case of every button: Enter, the
    // keypad's Enter and Space open it; Escape closes and hands the focus
    // back. In the dialog that opens, Enter on a focused button acts too.
    void buttonsAnswerEnterAndSpace_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void buttonsAnswerEnterAndSpace() {
        QFETCH(int, key);
        QFETCH(int, mods);
        Shell s;
        QVERIFY(QTest::qWaitForWindowActive(&s.shell));
        QWidget* menu = s.shell.sideRail()->menuButton();
        menu->setFocus(Qt::TabFocusReason);
        press(Qt::Key(key), Qt::KeyboardModifiers(mods));
        DialogOverlay* settings = openDialog(&s.shell);
        QVERIFY(settings);
        QVERIFY(settings->isAncestorOf(focused()));
        press(Qt::Key_Escape);
        QVERIFY(!openDialog(&s.shell));
        QCOMPARE(focused(), menu);

        std::optional<bool> answer;
        auto ask = [](QWidget* over, std::optional<bool>* out) -> QCoro::Task<> {
            const QString title = QStringLiteral("删除该聊天");
            const QString text = QStringLiteral("确定？");
            const QString confirm = QStringLiteral("删除");
            *out = co_await confirmDialog(over, title, text, confirm, true);
        };
        detach(ask(menu, &answer), lcUi);
        QCoreApplication::processEvents();  // its buttons show
        press(Qt::Key_Backtab);             // from the barrier back to the last button
        QCOMPARE(qobject_cast<QAbstractButton*>(focused())->text(), QStringLiteral("删除"));
        press(Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(answer, std::optional<bool>(true));
        QCOMPARE(focused(), menu);
    }

    // Tab goes title bar, rail, list pane (search, +, list), chat (header,
    // messages, tools, composer) and round again; Shift+Tab the same way
    // back. The composer hands Tab on; Ctrl+Tab types a tab there.
    void tabWalksTheScreenInReadingOrder() {
        Shell s;
        QVERIFY(QTest::qWaitForWindowActive(&s.shell));
        s.openChat();
        QTRY_VERIFY(s.chat());
        s.f.answerHistory(QStringLiteral("p1"), {message("m1", "p1", "hello", s.f.clock.now())});
        QCoreApplication::processEvents();
        QPlainTextEdit* composer = s.chat()->inputBar()->field();
        QWidget* start = s.shell.titleBar()->pinButton();
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget*> forward{start};
        for (int i = 0; i < 80; ++i) {
            press(Qt::Key_Tab);
            if (focused() == start) break;
            forward << focused();
        }
        QCOMPARE(focused(), start);
        const QList<QWidget*> landmarks{start,
                                        s.shell.sideRail()->tabIcon(0),
                                        s.shell.sideRail()->menuButton(),
                                        s.list()->searchField(),
                                        s.list()->addButton(),
                                        s.list()->listView(),
                                        s.chat()->findChild<ChatHeader*>()->moreButton(),
                                        s.chat()->listView(),
                                        s.chat()->findChild<QWidget*>("tool0"),
                                        composer};
        qsizetype last = -1;
        for (QWidget* landmark : landmarks) {
            const qsizetype at = forward.indexOf(landmark);
            QVERIFY2(at > last, qPrintable(landmark->objectName()));
            last = at;
        }
        QVERIFY(composer->toPlainText().isEmpty());

        QList<QWidget*> backward{start};
        for (qsizetype i = 1; i < forward.size(); ++i) {
            press(Qt::Key_Backtab);
            backward << focused();
        }
        std::reverse(backward.begin() + 1, backward.end());
        QCOMPARE(backward, forward);

        composer->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(composer->toPlainText(), QStringLiteral("\t"));
        QCOMPARE(focused(), composer);
    }

    // Whatever opens a chat (Enter in the list, a search result or a
    // notification choosing it) leaves the focus in its composer.
    void anOpenedChatHasTheFocusInItsComposer() {
        Shell s;
        QVERIFY(QTest::qWaitForWindowActive(&s.shell));
        s.openChat();
        QTRY_VERIFY(s.chat() && focused() == s.chat()->inputBar()->field());

        s.f.graph->notifier(selectedConversationProvider)->set(std::nullopt);
        s.f.graph->flush();
        s.list()->searchField()->setFocus(Qt::TabFocusReason);
        s.f.graph->notifier(selectedConversationProvider)->set(conversation("c1", "p1", "Ann"));
        s.f.graph->flush();
        QTRY_VERIFY(s.chat() && focused() == s.chat()->inputBar()->field());
    }

    // The information panel opened from the header's button takes the
    // keyboard along; closed, it gives it back to that button (not to the
    // list's search field).
    void theInformationPanelTakesTheFocusAndGivesItBack() {
        Shell s;
        QVERIFY(QTest::qWaitForWindowActive(&s.shell));
        s.openChat();
        QTRY_VERIFY(s.chat());
        QWidget* more = s.chat()->findChild<ChatHeader*>()->moreButton();
        more->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        ChatInfoPanel* panel = s.shell.findChild<ChatPane*>()->infoPanel();
        QVERIFY(panel);
        QCOMPARE(focused(), panel->closeButton());
        press(Qt::Key_Space);
        QTRY_VERIFY(!s.shell.findChild<ChatPane*>()->infoPanel());
        QCOMPARE(focused(), more);
    }

    // The messages take the focus; the arrows walk them with the one on
    // marked, the menu key and Shift+F10 open its menu, Enter on a picture
    // opens the viewer and Escape comes back to the message.
    void messagesAreWalkedAndOpenedFromTheKeyboard() {
        Shell s;
        QVERIFY(QTest::qWaitForWindowActive(&s.shell));
        s.openChat();
        QTRY_VERIFY(s.chat());
        const QDateTime at(QDate(2025, 12, 10), QTime(11, 0));
        Message picture = message("pic", "p1", "", at.addSecs(5), MessageType::image);
        picture.setMediaUrl(QStringLiteral("/uploads/p.png"));
        s.f.answerHistory(QStringLiteral("p1"), {message("m1", "p1", "hello", at), picture,
                                                 message("m3", "me", "hi", at.addSecs(9))});
        QCoreApplication::processEvents();
        ChatListView* messages = s.chat()->listView();
        ChatMessageModel* model = s.chat()->model();

        // Shift+Tab from the tools reaches the messages, on the newest.
        s.chat()->findChild<QWidget*>("tool0")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), messages);
        QCOMPARE(messages->focusedMessageId(), QStringLiteral("m3"));
        press(Qt::Key_Up);
        QCOMPARE(messages->focusedMessageId(), QStringLiteral("pic"));
        press(Qt::Key_Up);
        press(Qt::Key_Up);  // the oldest stays
        QCOMPARE(messages->focusedMessageId(), QStringLiteral("m1"));
        QCOMPARE(messages->focusedRow(), model->rowOf(QStringLiteral("m1")));
        press(Qt::Key_End);
        QCOMPARE(messages->focusedMessageId(), QStringLiteral("m3"));

        // The menu, by either key.
        for (const auto& [key, mods] :
             {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            messages->setFocus(Qt::TabFocusReason);
            press(key, mods);
            auto* menu = s.chat()->findChild<MessageMenu*>();
            QVERIFY(menu);
            QCOMPARE(menu->message().id, QStringLiteral("m3"));
            delete menu;
        }

        messages->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Up);
        press(Qt::Key_Return);
        QWidget* viewer = topmostOverlay(&s.shell);
        QVERIFY(qobject_cast<ImageViewer*>(viewer));
        QCOMPARE(qobject_cast<ImageViewer*>(viewer)->url().section(u'/', -2),
                 QStringLiteral("uploads/p.png"));
        press(Qt::Key_Escape);
        QVERIFY(!topmostOverlay(&s.shell));
        QCOMPARE(focused(), messages);
        QCOMPARE(messages->focusedMessageId(), QStringLiteral("pic"));
    }
};

QTEST_MAIN(KeyboardWalkTest)
#include "keyboard_walk_test.moc"

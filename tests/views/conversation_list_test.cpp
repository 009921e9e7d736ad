/*
 * Drives the conversation list pane and the chat pane side by side on one graph, with a fake API
 * whose answers the tests give by hand. A test builds the fixture and then the panes, answers the
 * waiting load, and goes on to click, type, or open menus and dialogs. A conversation opened in
 * the list is stored in a provider that the chat pane follows, while pinning, reading, muting and
 * deleting appear as named calls on the fake. Changes reach the widgets by a flush of the graph or
 * through the event loop, hence the retrying checks.
 */
#include <QtTest>

#include <QAccessible>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/chat_pane.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "features/chat/views/chat_view.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {
// Separators become "-", so a comparison covers their place in the menu as well as the texts.
QStringList labels(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
// Finds an entry by object name because its text changes with the state, for instance 置顶 and 取消置顶.
// An unknown name gives null, and the callers here use the result unchecked.
QAction* actionFor(QMenu* menu, const QString& value) {
    for (QAction* a : menu->actions()) {
        if (a->objectName() == value) return a;
    }
    return nullptr;
}
// The pixels of `area` that are drawn (not the white or grey of the menu),
// and how many of them are red.
struct Ink {
    int drawn = 0;
    int red = 0;
};
Ink inkIn(const QImage& image, const QRect& area) {
    Ink ink;
    // Both loops include the last value, since `bottom()` and `right()` of a QRect are the last
    // pixel inside it. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel is background when even its weakest channel is above 180. White is skipped,
            // while a red of (230, 60, 60) has 60 as its weakest channel and counts as drawn.
            if (qMin(c.red(), qMin(c.green(), c.blue())) > 180) continue;  // background
            ++ink.drawn;
            // Red must lead the stronger of the other two channels by more than 40. (230, 60, 60)
            // leads by 170 and counts; a grey of (60, 60, 60) leads by 0 and does not.
            if (c.red() - qMax(c.green(), c.blue()) > 40) ++ink.red;
        }
    }
    return ink;
}

// The application's look for one test, put back afterwards.
struct AppTheme {
    // These initialisers run before the constructor's body, so they save the old look before
    // `applyTheme` changes it.
    QString sheet = qApp->styleSheet();
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    AppTheme() { applyTheme(*qApp); }
    ~AppTheme() {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }
    // A copy would restore the old look a second time, at the end of its own life, so copying is
    // ruled out.
    AppTheme(const AppTheme&) = delete;
    AppTheme& operator=(const AppTheme&) = delete;
};
}  // namespace

class ConversationListTest : public QObject {
    Q_OBJECT

    // The two panes of the chats tab in one window.
    struct Panes {
        // The window owns both panes as its children and deletes them with itself. A `Panes` is
        // declared after its ViewFixture so that the widgets go before the graph they use.
        QWidget window;
        ConversationListPane* list;
        ChatPane* chat;
        explicit Panes(ViewFixture& f) {
            Graph& graph = *f.graph;
            setViewClock(&window, &f.clock);
            window.resize(1000, 700);
            list = new ConversationListPane(graph, &window);
            // The geometry is set by hand instead of by a layout: the list takes x 0 to 299 and
            // the chat starts at 310, so positions do not depend on size hints.
            list->setGeometry(0, 0, 300, 700);
            chat = new ChatPane(graph, &window);
            chat->setGeometry(310, 0, 690, 700);
            window.show();
        }
    };

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    // Takes the list from spinner to error and, through the retry button, to empty. Both loads are
    // answered by the test itself.
    void statesOfTheList() {
        ViewFixture f;
        Panes panes(f);
        QCOMPARE(panes.list->shows(), ConversationListPane::Shows::spinner);
        // The first recorded call is the load started by showing the list; the error view must
        // then repeat the exception's own message.
        f.api->conversationCalls.first().fail(
            std::make_exception_ptr(ApiException(QStringLiteral("服务器开小差了"))));
        f.graph->flush();
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::error);
        QCOMPARE(panes.list->errorView()->message(), QStringLiteral("服务器开小差了"));
        QTest::mouseClick(panes.list->errorView()->findChild<QPushButton*>("retryButton"),
                          Qt::LeftButton);
        // One call for the first load and one for the retry.
        QCOMPARE(f.api->conversationCalls.size(), 2);
        f.answerConversations({});
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::empty);
        QVERIFY(panes.chat->showsPlaceholder());
    }

    void tilesShowCountsDotsAndTitles() {
        ViewFixture f;
        Panes panes(f);
        Conversation untitled = conversation("c4", "u42", "", 0);
        // Without a title the tile falls back to the target id, which is why the title "u42" is
        // expected in row 3.
        untitled.title.reset();
        f.answerConversations({conversation("c1", "p1", "Ann", 7),
                               conversation("c2", "p2", "Bob", 7, false, true),
                               conversation("c3", "p3", "Cy", 100), untitled});
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::list);
        auto* model = panes.list->model();
        // Reads the model by role and not the painted tile, so the checks do not depend on fonts
        // or pixels.
        auto at = [model](int row, int role) { return model->data(model->index(row), role); };
        QCOMPARE(at(0, ConversationListModel::BadgeTextRole).toString(), QStringLiteral("7"));
        QCOMPARE(at(0, ConversationListModel::MutedDotRole).toBool(), false);
        // Muted: a grey dot without a number.
        QCOMPARE(at(1, ConversationListModel::BadgeTextRole).toString(), QString());
        QCOMPARE(at(1, ConversationListModel::MutedDotRole).toBool(), true);
        // The third conversation has 100 unread messages, one more than the badge writes out.
        QCOMPARE(at(2, ConversationListModel::BadgeTextRole).toString(), QStringLiteral("99+"));
        QCOMPARE(at(3, ConversationListModel::TitleRole).toString(), QStringLiteral("u42"));
        QCOMPARE(at(3, ConversationListModel::TimeTextRole).toString(), QStringLiteral("11:30"));
    }

    void officialTiles() {
        ViewFixture f;
        Panes panes(f);
        Conversation official = conversation("c1", "p1", "岚舟团队");
        // Of the three conversations only this private chat with the id "0000001" is expected to
        // carry the official mark; neither the group with the id "1" nor the plain chat may show
        // it.
        official.talvekId = QStringLiteral("0000001");
        Conversation group = conversation("c2", "g1", "Team", 0, true);
        group.talvekId = QStringLiteral("1");
        f.answerConversations({official, group, conversation("c3", "p3", "Cy")});
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::list);
        auto* model = panes.list->model();
        QVERIFY(model->data(model->index(0), ConversationListModel::OfficialRole).toBool());
        QVERIFY(!model->data(model->index(1), ConversationListModel::OfficialRole).toBool());
        QVERIFY(!model->data(model->index(2), ConversationListModel::OfficialRole).toBool());
    }

    // The entries name what a click would do, not the present state: a read chat offers 标为未读 and
    // an unread one 标为已读. Setting a remark is offered for a private chat only.
    void menus_data() {
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("private, read")
            << false << qint64(0) << false << false
            << QStringList{"置顶", "标为未读", "消息免打扰", "设置备注", "-", "删除该聊天"};
        QTest::newRow("group, unread, pinned, muted")
            << true << qint64(3) << true << true
            << QStringList{"取消置顶", "标为已读", "取消免打扰", "-", "删除该聊天"};
    }
    void menus() {
        QFETCH(bool, isGroup);
        QFETCH(qint64, unread);
        QFETCH(bool, pinned);
        QFETCH(bool, muted);
        QFETCH(QStringList, items);
        ViewFixture f;
        Panes panes(f);
        Conversation c = conversation("c1", "t1", "T", unread, isGroup, muted);
        c.isPinned = pinned;
        f.answerConversations({c});
        // The menu is built from the record passed in and is handed to the caller, so the test
        // deletes it.
        QMenu* menu = panes.list->buildConversationMenu(c);
        QCOMPARE(labels(menu), items);
        delete menu;
    }

    // "删除该聊天" is red, label and icon, hovered or not; the other entries
    // are not. Read from the pixels the menu draws.
    void theDeleteEntryIsDrawnRed_data() {
        QTest::addColumn<bool>("hovered");
        QTest::newRow("at rest") << false;
        QTest::newRow("hovered") << true;
    }
    void theDeleteEntryIsDrawnRed() {
        QFETCH(bool, hovered);
        // The theme is applied before any widget exists, so the panes and the menu are built with
        // it, and it is declared first so that it is put back last.
        AppTheme theme;
        ViewFixture f;
        Panes panes(f);
        const Conversation c = conversation("c1", "t1", "T");
        f.answerConversations({c});
        QMenu* menu = panes.list->buildConversationMenu(c);
        menu->popup(panes.window.mapToGlobal(QPoint(40, 40)));
        // The menu must be on screen before it is grabbed, so that its entries have been laid out
        // and `actionGeometry` gives real rectangles.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction* del = actionFor(menu, QStringLiteral("delete"));
        if (hovered) menu->setActiveAction(del);
        // The rectangles of the menu are used directly as positions in this image, which fits at a
        // device pixel ratio of 1.
        const QImage image = menu->grab().toImage();
        const QRect item = menu->actionGeometry(del);
        // The icon sits in the left quarter of the entry, the label after it.
        const int split = item.left() + item.width() / 4;
        const Ink icon =
            inkIn(image, QRect(QPoint(item.left(), item.top()), QPoint(split, item.bottom())));
        const Ink label = inkIn(image, QRect(QPoint(split + 1, item.top()), item.bottomRight()));
        // The minimum number of drawn pixels keeps an empty area from passing. Four fifths, not
        // all, have to be red, which leaves room for blended edges: of 50 drawn pixels at least 41
        // must count.
        QVERIFY2(icon.drawn > 20 && icon.red > icon.drawn * 8 / 10,
                 qPrintable(QStringLiteral("icon %1 of %2 red").arg(icon.red).arg(icon.drawn)));
        QVERIFY2(label.drawn > 40 && label.red > label.drawn * 8 / 10,
                 qPrintable(QStringLiteral("label %1 of %2 red").arg(label.red).arg(label.drawn)));
        // The counter-check with the same measure: if the whole menu were red, the checks above
        // would pass and this one would fail.
        const Ink pin = inkIn(image, menu->actionGeometry(actionFor(menu, QStringLiteral("pin"))));
        QVERIFY(pin.drawn > 40);
        QCOMPARE(pin.red, 0);
        delete menu;
    }

    void menuChoicesCallTheList() {
        ViewFixture f;
        Panes panes(f);
        const Conversation c = conversation("c1", "t1", "T", 2);
        f.answerConversations({c});
        // These are the object names of the entries, the same for either state. Each turn builds a
        // fresh menu from the unchanged `c`, so the earlier choices do not affect the later menus.
        for (const char* value : {"pin", "unread", "mute"}) {
            QMenu* menu = panes.list->buildConversationMenu(c);
            actionFor(menu, QString::fromLatin1(value))->trigger();
            delete menu;
        }
        // The order of the calls is the order of the choices. `c` has two unread messages, so its
        // "unread" entry marks it as read.
        QCOMPARE(f.api->plainNames(), (QStringList{"pin c1 on", "read c1", "mute c1 on"}));
    }

    void clickSelectsThenMarksRead() {
        ViewFixture f({ChatKey{false, "t1"}});
        Panes panes(f);
        f.answerConversations({conversation("c1", "t1", "T", 4)});
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::list);
        // `visualRect` answers in the coordinates of the viewport, so the click below goes to the
        // viewport and not to the view around it.
        const QRect tile = panes.list->listView()->visualRect(panes.list->model()->index(0));
        QTest::mouseClick(panes.list->listView()->viewport(), Qt::LeftButton, {}, tile.center());
        f.graph->flush();
        QCOMPARE(f.graph->read(selectedConversationProvider)->id, QStringLiteral("c1"));
        // The count drops from 4 to 0 in the list's own state, without a new load being answered.
        QCOMPARE(f.graph->read(conversationsProvider).value()->first().unreadCount, 0);
        QVERIFY(panes.chat->chatView());
        QCOMPARE(panes.chat->chatView()->title(), QStringLiteral("T"));
    }

    // Arrows move the current row without opening anything; Enter opens it,
    // like a click: selected, then read.
    void theKeyboardOpensAConversation() {
        // The fixture is given the keys of the two chats that get opened, t2 and t3. The first row
        // only becomes current, so t1 is not needed.
        ViewFixture f({ChatKey{false, "t2"}, ChatKey{false, "t3"}});
        Panes panes(f);
        f.answerConversations({conversation("c1", "t1", "A"), conversation("c2", "t2", "B", 3),
                               conversation("c3", "t3", "C")});
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::list);
        ConversationListView* view = panes.list->listView();
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
        view->setFocus();
        view->setCurrentIndex(panes.list->model()->index(0));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        f.graph->flush();
        // After the arrow key and a flush nothing is selected yet, which shows that the current
        // row and the open conversation are two separate things.
        QVERIFY(!f.graph->read(selectedConversationProvider).has_value());
        QVERIFY(panes.chat->showsPlaceholder());

        // Key_Return is the key of the main block. Key_Enter, used further down, is the one of the
        // number pad, and both have to open the row.
        QTest::keyClick(view, Qt::Key_Return);
        f.graph->flush();
        QCOMPARE(f.graph->read(selectedConversationProvider)->id, QStringLiteral("c2"));
        QCOMPARE(f.graph->read(conversationsProvider).value()->at(1).unreadCount, 0);
        QCOMPARE(panes.chat->chatView()->title(), QStringLiteral("B"));
        // The view's selection marks the open conversation. It follows the opening, not the arrow
        // key.
        QVERIFY(view->selectionModel()->isRowSelected(1));

        // Moving on opens nothing until the next Enter.
        QTest::keyClick(view, Qt::Key_Down);
        f.graph->flush();
        QCOMPARE(f.graph->read(selectedConversationProvider)->id, QStringLiteral("c2"));
        QTest::keyClick(view, Qt::Key_Enter);
        f.graph->flush();
        QCOMPARE(f.graph->read(selectedConversationProvider)->id, QStringLiteral("c3"));
        QCOMPARE(panes.chat->chatView()->title(), QStringLiteral("C"));
    }

    // A screen reader hears each row's title, last message and marks, sees
    // which row is open, and opens a row with the row's own action.
    void rowsSpeakAndTheirActionOpens() {
        ViewFixture f({ChatKey{false, "t2"}});
        Panes panes(f);
        Conversation pinned = conversation("c1", "t1", "Ann", 0, false, true);
        pinned.isPinned = true;
        Conversation untitled = conversation("c2", "t2", "", 7);
        untitled.title.reset();
        // The line break has to come out as a blank in the spoken description, so that the message
        // is read as one sentence.
        untitled.lastMessage = QStringLiteral("see you\ntomorrow");
        f.answerConversations({pinned, untitled});
        QTRY_COMPARE(panes.list->shows(), ConversationListPane::Shows::list);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(panes.list->listView());
        // Qt offers the rows of an item view to assistive tools as cells of a table, so a row is
        // reached with `cellAt(row, 0)`.
        QVERIFY(list && list->tableInterface());
        QAccessibleInterface* first = list->tableInterface()->cellAt(0, 0);
        QAccessibleInterface* second = list->tableInterface()->cellAt(1, 0);
        QVERIFY(first && second);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Ann"));
        // The description puts the last message first and then the marks that apply, joined by
        // "，". This row is pinned and muted; the other one has only its seven unread messages to
        // add.
        QCOMPARE(first->text(QAccessible::Description),
                 QStringLiteral("hello，已置顶，消息免打扰"));
        QCOMPARE(second->text(QAccessible::Name), QStringLiteral("t2"));
        QCOMPARE(second->text(QAccessible::Description),
                 QStringLiteral("see you tomorrow，7条未读"));
        QVERIFY(!second->state().selected);

        QAccessibleActionInterface* actions = second->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // The action is triggered through the accessibility interface alone, without mouse or
        // keyboard, and has to lead to the same result as a click: selected, then read.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        f.graph->flush();
        QCOMPARE(f.graph->read(selectedConversationProvider)->id, QStringLiteral("c2"));
        QCOMPARE(f.graph->read(conversationsProvider).value()->at(1).unreadCount, 0);
        QVERIFY(panes.chat->chatView());
        // The interface fetched before the action is asked again, so it has to report the present
        // state and not the one at the time of the query.
        QVERIFY(second->state().selected);
        QVERIFY(!first->state().selected);
    }

    void deletingTheSelectedChatShowsThePlaceholder() {
        ViewFixture f({ChatKey{false, "t1"}, ChatKey{false, "t2"}});
        Panes panes(f);
        const Conversation a = conversation("c1", "t1", "A");
        const Conversation b = conversation("c2", "t2", "B");
        f.answerConversations({a, b});
        // The selection is set on the provider, so the chat is open without any click on the list.
        f.graph->notifier(selectedConversationProvider)->set(a);
        f.graph->flush();
        QVERIFY(!panes.chat->showsPlaceholder());

        // Deleting another conversation leaves the open chat alone.
        detach(panes.list->deleteAfterConfirmation(b), lcUi);
        // The deletion was detached and is now waiting for the dialog, which is why the test can
        // find the dialog and answer it here.
        DialogOverlay* dialog = openDialog(panes.list);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("删除该聊天"));
        QCOMPARE(dialog->findChild<QLabel*>("dialogText")->text(),
                 QStringLiteral("将清空与该聊天的消息记录，且不再显示在列表中。\n（"
                                "不会删除好友）"));
        // 1 is the answer that confirms, and 0, used further down, is the one that cancels.
        dialog->done(1);
        // The dialog's answer comes back through the event loop.
        QTRY_COMPARE(f.api->plainNames(), QStringList{"delete c2"});
        QVERIFY(!panes.chat->showsPlaceholder());

        detach(panes.list->deleteAfterConfirmation(a), lcUi);
        openDialog(panes.list)->done(1);
        // Deleting the open conversation also clears the selection; the flush that follows lets
        // the chat pane fall back to its placeholder.
        QTRY_VERIFY(!f.graph->read(selectedConversationProvider).has_value());
        f.graph->flush();
        QVERIFY(panes.chat->showsPlaceholder());

        // "取消" deletes nothing.
        detach(panes.list->deleteAfterConfirmation(b), lcUi);
        openDialog(panes.list)->done(0);
        // That something does not happen cannot be waited for with a retry, so the event loop gets
        // a short fixed time in which a wrong call could show up.
        QTest::qWait(20);
        // The two calls are the confirmed deletions of c2 and c1 from above; the cancelled one
        // added none.
        QCOMPARE(f.api->plainNames().size(), 2);
    }

    void remarkDialog() {
        ViewFixture f;
        Panes panes(f);
        Conversation untitled = conversation("c1", "u42", "", 0);
        untitled.title.reset();
        f.answerConversations({untitled});
        detach(panes.list->editRemark(untitled), lcUi);
        DialogOverlay* dialog = openDialog(panes.list);
        auto* field = dialog->findChild<QLineEdit*>("remarkField");
        // With no title the field is filled with the target id. Its three characters give the
        // counter "3/20".
        QCOMPARE(field->text(), QStringLiteral("u42"));
        QCOMPARE(field->placeholderText(), QStringLiteral("请输入备注名"));
        QCOMPARE(dialog->findChild<QLabel*>("remarkCounter")->text(), QStringLiteral("3/20"));
        // An empty remark is passed on as it is.
        field->setText(QStringLiteral("   "));
        QTest::keyClick(field, Qt::Key_Return);
        // The recorded remark has the form target id, "=", text. Nothing follows the sign here, so
        // the three blanks were trimmed away and the empty remark was still sent.
        QTRY_COMPARE(f.remarks, QStringList{"u42="});
    }

    // Twenty characters counted as a reader counts them, never half of an
    // emoji: in the prefilled title, in what is typed or pasted, in the counter.
    void remarkLimitCountsCodePoints_data() {
        const QString smile = QStringLiteral("😀");  // one code point, two UTF-16 units
        const QString a19 = QString(19, u'a');
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("counter");
        // Twenty emoji are 40 UTF-16 units. A limit counted in units, as that of QLineEdit's own
        // `maxLength`, would stop after ten of them.
        QTest::newRow("twenty emoji fit")
            << smile.repeated(20) << "" << smile.repeated(20) << "20/20";
        QTest::newRow("prefill cut after twenty emoji")
            << smile.repeated(25) << "" << smile.repeated(20) << "20/20";
        // 19 letters and one emoji make 20 code points but 21 units, so a cut at 20 units would
        // leave half of the emoji behind.
        QTest::newRow("an emoji at the limit stays whole")
            << a19 + smile << "" << a19 + smile << "20/20";
        // The emoji would be the 21st code point, so both of its units have to go.
        QTest::newRow("the pair past the limit is dropped whole")
            << a19 + "b" + smile << "" << a19 + "b" << "20/20";
        // These two characters lie outside the Basic Multilingual Plane and take two units each,
        // so a count of units would say 4.
        QTest::newRow("astral CJK counts once")
            << QStringLiteral("𠀀𠀁") << "" << QStringLiteral("𠀀𠀁") << "2/20";
        QTest::newRow("typing into a full field adds nothing")
            << smile.repeated(20) << "x" << smile.repeated(20) << "20/20";
        // One place is free after the 19 letters: the first pasted emoji takes it and the second
        // is dropped, instead of the whole paste being refused.
        QTest::newRow("a paste keeps what fits") << a19 << smile + smile << a19 + smile << "20/20";
        // Two letters and three emoji make 5, although the text is 8 units long.
        QTest::newRow("emoji under the limit")
            << QStringLiteral("ab") << smile.repeated(3) << "ab" + smile.repeated(3) << "5/20";
    }
    void remarkLimitCountsCodePoints() {
        QFETCH(QString, title);
        QFETCH(QString, inserted);
        QFETCH(QString, expected);
        QFETCH(QString, counter);
        ViewFixture f;
        Panes panes(f);
        const Conversation c = conversation("c1", "u1", title);
        f.answerConversations({c});
        detach(panes.list->editRemark(c), lcUi);
        DialogOverlay* dialog = openDialog(panes.list);
        auto* field = dialog->findChild<QLineEdit*>("remarkField");
        // Puts the cursor at the end without selecting. `insert` replaces selected text, so a
        // prefilled title that was still selected would be lost.
        field->end(false);
        if (!inserted.isEmpty()) field->insert(inserted);
        QCOMPARE(field->text(), expected);
        QCOMPARE(dialog->findChild<QLabel*>("remarkCounter")->text(), counter);
        QTest::keyClick(field, Qt::Key_Return);
        // Whatever the limit left in the field is also what gets sent, so the check covers the
        // stored remark and not just the display.
        QTRY_COMPARE(f.remarks, QStringList{"u1=" + expected});
    }

    void addMenu() {
        ViewFixture f;
        Panes panes(f);
        QMenu* menu = panes.list->addButton()->buildMenu();
        QCOMPARE(labels(menu), (QStringList{"加好友/群", "发起群聊"}));
        QVERIFY(panes.list->addButton()->toolTip().isEmpty());
        // Both signals are watched, so that after choosing the group entry the test can also see
        // that the other signal stayed silent.
        QSignalSpy addFriend(panes.list->addButton(), &AddMenuButton::addFriendRequested);
        QSignalSpy createGroup(panes.list->addButton(), &AddMenuButton::createGroupRequested);
        // Triggering the action needs no visible menu, so this test never opens one.
        actionFor(menu, QStringLiteral("group"))->trigger();
        QCOMPARE(addFriend.count(), 0);
        QCOMPARE(createGroup.count(), 1);
        actionFor(menu, QStringLiteral("add"))->trigger();
        QCOMPARE(addFriend.count(), 1);
        delete menu;
    }

    // The add button is a button to the keyboard and to a screen reader: Tab
    // reaches it, Space opens its menu, and it is read as "添加".
    void theAddButtonIsAButtonForEveryone() {
        ViewFixture f;
        Panes panes(f);
        AddMenuButton* button = panes.list->addButton();
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
        QVERIFY(a11y);
        QCOMPARE(a11y->role(), QAccessible::Button);
        QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("添加"));
        // The policy is a set of flags, and StrongFocus contains TabFocus, so the bit is tested
        // and not the whole value.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        // Its neighbours are named too: the search field and the list.
        for (const auto& [name, spoken] :
             {std::pair{"conversationSearch", "搜索"}, std::pair{"conversationList", "会话列表"}}) {
            auto* w = panes.list->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY(w);
            // The spoken name is compared, not a text on screen, because these widgets have to be
            // recognisable to someone who cannot see them.
            QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name),
                     QString::fromUtf8(spoken));
        }
        // The button has no menu before its first use. The one found after the key press is
        // therefore the one that Space has created.
        QVERIFY(!button->findChild<QMenu*>());
        QTest::keyClick(button, Qt::Key_Space);
        QMenu* menu = button->findChild<QMenu*>();
        QVERIFY(menu);
        // The menu may become visible only on a later turn of the event loop, so the check is
        // repeated until it does.
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(labels(menu), (QStringList{"加好友/群", "发起群聊"}));
        menu->close();
    }
};

// Needs the `main` with a QApplication, since the tests show real windows, menus and dialogs.
QTEST_MAIN(ConversationListTest)
#include "conversation_list_test.moc"
#include "core/utils/log_categories.h"

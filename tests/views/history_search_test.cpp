/*
 * Drives the history search dialog from outside: it is opened over a plain window with a fixed set
 * of messages, typed into, then ended by a click or a dismissal. Open starts a coroutine that
 * awaits the dialog and stores its result, which a test reads once the event loop has run. Typing
 * refilters the model behind the result list and switches the body between the hint, the results
 * and the text for no match. The last test takes the whole route through a chat pane instead, from
 * the info panel's request to the chat scrolled to the chosen message.
 */
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>

#include <memory>

#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/history_search_dialog.h"
#include "features/chat/views/message_delegate.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/view_clock.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

const QDateTime kT0(QDate(2025, 12, 10), QTime(9, 0));

// The revoked message contains "Hello" and has the latest time, so a filter that let it through
// would put it at the top of the results. The sticker's content is a path, which tells a search in
// the preview text from one in the raw content.
QList<Message> loaded() {
    Message revoked = message("gone", "peer", "Hello again", kT0.addSecs(400));
    revoked.isRevoked = true;
    return {message("m1", "me", "hello there", kT0.addSecs(60)),
            message("m2", "peer", "HELLO back", kT0.addSecs(120)),
            message("sticker", "peer", "/uploads/cat.gif", kT0.addSecs(180), MessageType::sticker),
            revoked, message("m3", "peer", "bye", kT0.addSecs(240))};
}

// The dialog opened over a window, with what it will answer.
struct Open {
    QWidget window;
    // The outer optional is empty until the dialog has ended. The inner one then holds the chosen
    // message's id, or is empty when the dialog was dismissed.
    std::optional<std::optional<QString>> answer;
    DialogOverlay* dialog = nullptr;
    explicit Open(const QString& me = QStringLiteral("me")) {
        window.resize(800, 700);
        window.show();
        window.activateWindow();
        // A field can have the keyboard focus only in an active window, so the dialog is not
        // opened before activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The lambda captures nothing on purpose. The coroutine outlives this constructor, and
        // captures would die with the lambda object, whereas parameters are copied into the
        // coroutine's own frame.
        auto ask = [](Open* self, QString me) -> QCoro::Task<> {
            self->answer =
                co_await askHistoryMessage(&self->window, loaded(), me, "Peer", messagePreview);
        };
        detach(ask(this, me), lcUi);
        // The coroutine has run as far as its wait on the dialog by now, so the dialog can be
        // found without turning the event loop.
        dialog = openDialog(&window);
        tester = std::make_unique<QAbstractItemModelTester>(
            list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    QLineEdit* field() const { return dialog->findChild<QLineEdit*>("historySearchField"); }
    QStackedWidget* body() const { return dialog->findChild<QStackedWidget*>("historySearchBody"); }
    QListView* list() const { return dialog->findChild<QListView*>("historySearchResults"); }
    // Reads one role from every row, top to bottom, so comparing the result checks the order as
    // well as the content.
    QStringList rows(int role) const {
        QStringList out;
        auto* m = list()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, 0), role).toString();
        return out;
    }
    // Every change of the rows keeps the model's contract.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

class HistorySearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { quietOffscreen(); }

    void opensEmptyWithTheFocusInTheField() {
        Open o;
        QVERIFY(o.dialog);
        QCOMPARE(o.dialog->card()->size(), QSize(420, 520));
        // Focus may arrive only through the event loop, hence the retrying check.
        QTRY_VERIFY(o.field()->hasFocus());
        QCOMPARE(o.body()->currentWidget()->objectName(), QStringLiteral("historySearchHint"));
        QCOMPARE(qobject_cast<QLabel*>(o.body()->currentWidget())->text(),
                 QStringLiteral("输入关键字查找"));
    }

    // What the list holds for a query: no revoked message, any case,
    // newest first, stickers as "[表情]".
    void filtering_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("shows");
        QTest::newRow("case ignored, newest first, revoked left out")
            << "  Hello " << QStringList{"m2", "m1"} << "historySearchResults";
        QTest::newRow("a sticker by its word")
            << "[表情]" << QStringList{"sticker"} << "historySearchResults";
        QTest::newRow("not the sticker's address")
            << "cat.gif" << QStringList{} << "historySearchNone";
        // Trimmed, the query is empty, so the body returns to the hint instead of reporting that
        // nothing was found.
        QTest::newRow("white space is no query") << "   " << QStringList{} << "historySearchHint";
    }
    void filtering() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        QFETCH(QString, shows);
        Open o;
        // The results are read straight after this with no wait, so filtering has to happen within
        // the text change itself; a delayed search would fail here.
        o.field()->setText(query);
        QCOMPARE(o.body()->currentWidget()->objectName(), shows);
        QCOMPARE(o.rows(HistoryMatchesModel::IdRole), ids);
        if (shows == "historySearchNone") {
            QCOMPARE(qobject_cast<QLabel*>(o.body()->currentWidget())->text(),
                     QStringLiteral("没有找到相关记录"));
        }
    }

    void senderLabels_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("signed in") << "me" << QStringList{"Peer", "我"};
        // With an empty user id no sender counts as the user, so m1 is labelled like the peer's
        // message.
        QTest::newRow("nobody signed in") << "" << QStringList{"Peer", "Peer"};
    }
    void senderLabels() {
        QFETCH(QString, me);
        QFETCH(QStringList, labels);
        Open o(me);
        o.field()->setText("hello");
        QCOMPARE(o.rows(HistoryMatchesModel::SenderRole), labels);
    }

    void clickingARowAnswersItsId() {
        Open o;
        o.field()->setText("hello");
        auto* list = o.list();
        // Row 1 is m1, since the newer m2 comes first; an answer that ignored the clicked row
        // would give m2. visualRect is in viewport coordinates, so the click goes to the viewport
        // and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QTRY_VERIFY(o.answer.has_value());
        QCOMPARE(*o.answer, std::optional<QString>("m1"));
    }

    void dismissingAnswersNothing() {
        Open o;
        o.dialog->done(-1);
        QTRY_VERIFY(o.answer.has_value());
        QVERIFY(!o.answer->has_value());
    }

    // The chat's info panel opens the search over that chat's loaded
    // messages; the message picked (here one of the user's own, drawn at
    // the chat's right edge) is scrolled to and highlighted, in plain view
    // beside the panel.
    void infoPanelOpensItAndTheChatJumps() {
        const ChatKey key{false, QStringLiteral("peer")};
        ViewFixture f({key});
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(1000, 700);
        auto* pane = new ChatPane(*f.graph, &window);
        pane->setGeometry(0, 0, 1000, 700);
        window.show();
        // The pane has no chat until a conversation is selected and the graph flushed; only then
        // is there a view to look up.
        f.graph->notifier(selectedConversationProvider)
            ->set(conversation("private_peer", "peer", "Peer"));
        f.graph->flush();
        ChatView* view = pane->chatView();
        QVERIFY(view);
        // The search covers loaded messages only, so the history must be answered before the
        // dialog is opened.
        f.answerHistory("peer", loaded());
        QCoreApplication::processEvents();
        QTest::mouseClick(view->findChild<ChatHeader*>()->moreButton(), Qt::LeftButton);
        QVERIFY(pane->infoPanel());
        emit pane->infoPanel()->historySearchRequested();
        auto* dialog = openDialog(&window);
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>("historySearchField");
        // Only m1, "hello there", contains this word, so the single row is known to be the user's
        // own message.
        field->setText("there");
        auto* list = dialog->findChild<QListView*>("historySearchResults");
        QCOMPARE(list->model()->rowCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_COMPARE(view->model()->highlighted().value_or(QString()), QStringLiteral("m1"));

        ChatListView* chat = view->listView();
        const int row = view->model()->rowOf(QStringLiteral("m1"));
        // Works out the bubble afresh on each call, because scrolling moves the row. The result is
        // in global coordinates so that it can be compared with the viewport and the panel, which
        // are different widgets.
        const auto bubbleOnScreen = [&] {
            const QRectF rowRect = chat->visualRect(view->model()->index(row));
            const QRectF bubble =
                chat->messageDelegate()->geometry(row, rowRect, window.width()).bubble;
            return QRect(chat->viewport()->mapToGlobal(bubble.topLeft().toPoint()),
                         bubble.size().toSize());
        };
        const QRect visible(chat->viewport()->mapToGlobal(QPoint(0, 0)), chat->viewport()->size());
        // Retried because the scroll may still be under way when the highlight is already set.
        QTRY_VERIFY(visible.contains(bubbleOnScreen()));
        const QWidget* panel = pane->infoPanel();
        QVERIFY(panel && panel->isVisible());
        // Lying inside the viewport does not rule out being hidden under the panel, so the two
        // rectangles must not overlap either.
        QVERIFY(
            !bubbleOnScreen().intersects(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size())));
    }
};

QTEST_MAIN(HistorySearchTest)
#include "history_search_test.moc"

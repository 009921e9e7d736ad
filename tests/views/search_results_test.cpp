/*
 * Drives the search field of the conversation list pane without a service and checks the rows,
 * texts and pixels that result. Typed text goes through the graph's search providers into the
 * results model, which the tests read by row kind. Time and answers are in the test's hands:
 * type() flushes the graph, advancing the clock by 350 ms sends one search per conversation, and
 * answerSearch() then replies for a target id. Rows that depend on those replies are checked with
 * the QTRY macros, since they may take a few turns of the event loop to appear.
 */
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>

#include <memory>

#include "features/conversations/views/conversation_list_pane.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "state/search_providers.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;
using Kind = SearchResultsModel::Kind;

namespace {

// `minute` counts from 10:00 on a fixed day, so 5 means 10:05; only the differences matter, as
// they decide the order of the hits. An empty `sender` leaves `raw` unset.
Message found(const QString& id, const QString& content, qint64 minute, bool mine = false,
              const QString& sender = {}) {
    Message m;
    m.id = id;
    m.content = content;
    m.type = MessageType::text;
    m.isMine = mine;
    m.createdAtMs =
        QDateTime(QDate(2025, 12, 10), QTime(10, 0)).toMSecsSinceEpoch() + minute * 60'000;
    if (!sender.isEmpty()) m.raw = QJsonObject{{"sender", QJsonObject{{"nickname", sender}}}};
    return m;
}

// The list pane with three conversations: Apple (private), Banana team
// (group) and Cherry (private).
struct Pane {
    // The order of the members matters on destruction: the tester goes first, while its model
    // still exists, then the window with the pane, and last the fixture whose graph and clock they
    // use.
    ViewFixture f;
    QWidget window;
    // Owned by `window`, its parent.
    ConversationListPane* pane;
    Pane() {
        // The widgets' time and the search's wait run on the same manual clock.
        setViewClock(&window, &f.clock);
        window.resize(300, 700);
        pane = new ConversationListPane(*f.graph, &window);
        pane->setGeometry(0, 0, 300, 700);
        // Attached before there are any rows, so it sees each later change; in QtTest mode a
        // broken model contract fails the running test.
        tester = std::make_unique<QAbstractItemModelTester>(
            model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.show();
        // The first argument is the conversation's own id, which the selection reports; the second
        // is the target id, which answerSearch and a jump use.
        f.answerConversations({conversation("c1", "p1", "Apple"),
                               conversation("c2", "g2", "Banana team", 0, true),
                               conversation("c3", "p3", "Cherry")});
    }
    SearchResultsModel* model() const { return pane->resultsView()->resultsModel(); }
    // Sets the whole text in one change and flushes, so shows() and kinds() can be read straight
    // after.
    void type(const QString& text) {
        pane->searchField()->setText(text);
        f.graph->flush();
    }
    QList<Kind> kinds() const {
        QList<Kind> out;
        for (int r = 0; r < model()->rowCount(); ++r) out.append(model()->kindAt(r));
        return out;
    }
    QString text(int row, int role = Qt::DisplayRole) const {
        return model()->data(model()->index(row), role).toString();
    }
    // The first row of that kind, or -1 if there is none.
    int rowOf(Kind kind) const { return int(kinds().indexOf(kind)); }
    // Every change of the rows keeps the model's contract.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

class SearchResultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { quietOffscreen(); }

    // Title matches show at once, the messages after the wait; the hits
    // come newest first with their lines.
    void titlesAtOnceThenMessages() {
        Pane p;
        p.type(QStringLiteral("  an "));
        // The spaces around the text are not part of the query. Of the three titles only "Banana
        // team" contains "an".
        QCOMPARE(p.f.graph->read(conversationSearchProvider), QStringLiteral("an"));
        QCOMPARE(p.pane->shows(), ConversationListPane::Shows::results);
        QCOMPARE(p.kinds(),
                 (QList<Kind>{Kind::header, Kind::conversation, Kind::header, Kind::searching}));
        QCOMPARE(p.text(0), QStringLiteral("联系人 / 群聊"));
        QCOMPARE(p.text(1), QStringLiteral("Banana team"));
        QVERIFY(p.pane->resultsView()->findChild<QWidget*>("searchSpinner"));
        QCOMPARE(p.f.api->searchCalls.size(), 0);
        p.f.clock.advance(350);
        // One call for each of the three conversations, including those whose title does not
        // match.
        QCOMPARE(p.f.api->searchCalls.size(), 3);
        // The answers arrive with the minutes 1, 5 and 3, so rows in order of arrival would differ
        // from the expected newest first: m2, m3, m1.
        p.f.answerSearch("p1", {found("m1", "ANy time", 1, true)});
        p.f.answerSearch("g2", {found("m2", "banana", 5, false, "小王")});
        p.f.answerSearch("p3", {found("m3", "and you", 3)});
        QTRY_COMPARE(p.kinds(), (QList<Kind>{Kind::header, Kind::conversation, Kind::header,
                                             Kind::count, Kind::hit, Kind::hit, Kind::hit}));
        QCOMPARE(p.text(3), QStringLiteral("共 3 条相关记录"));
        QStringList lines;
        // The hits start at row 4, after header, conversation, header and count.
        for (int r = 4; r < 7; ++r) lines << p.text(r, SearchResultsModel::LineRole);
        // A group hit names its sender, one's own message starts with "我：", and the other side of
        // a private chat gets no prefix.
        QCOMPARE(lines, (QStringList{"小王：banana", "and you", "我：ANy time"}));
        QVERIFY(!p.pane->resultsView()->findChild<QWidget*>("searchSpinner"));
    }

    void noMatchesAnywhere() {
        Pane p;
        p.type(QStringLiteral("zzz"));
        p.f.clock.advance(350);
        for (const QString t : {"p1", "g2", "p3"}) p.f.answerSearch(t, {});
        // No conversation section; the message section says there is nothing.
        QTRY_COMPARE(p.kinds(), (QList<Kind>{Kind::header, Kind::noHits}));
        // With no title match the first header is that of the messages.
        QCOMPARE(p.text(0), QStringLiteral("聊天记录"));
        QCOMPARE(p.text(1), QStringLiteral("没有相关聊天记录"));
    }

    // Each way out of the search brings the list back at once, and the
    // field and the message search end too.
    void waysBackToTheList_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("white space only") << "space";
        QTest::newRow("escape") << "escape";
        QTest::newRow("clear button") << "clear";
    }
    void waysBackToTheList() {
        QFETCH(QString, how);
        Pane p;
        // Matches "Apple", so results show. The clock does not move, so the message search is
        // still waiting when the search is left.
        p.type(QStringLiteral("app"));
        QCOMPARE(p.pane->shows(), ConversationListPane::Shows::results);
        if (how == "space") {
            p.type(QStringLiteral("   "));
        } else if (how == "escape") {
            p.pane->searchField()->setFocus();
            QTest::keyClick(p.pane->searchField(), Qt::Key_Escape);
        } else {
            auto* clear = p.pane->searchField()->findChild<QAction*>();
            // The field may carry several actions, so the clear button is picked by its text.
            for (QAction* a : p.pane->searchField()->actions()) {
                if (a->text() == QStringLiteral("清除")) clear = a;
            }
            QVERIFY(clear && clear->isVisible());
            clear->trigger();
        }
        p.f.graph->flush();
        QCOMPARE(p.pane->shows(), ConversationListPane::Shows::list);
        QCOMPARE(p.f.graph->read(conversationSearchProvider), QString());
        QCOMPARE(p.f.graph->read(messageSearchProvider), MsgSearchState{});
        // Blank text typed by the user stays; the other ways empty the field.
        QCOMPARE(p.pane->searchField()->text(), how == "space" ? QStringLiteral("   ") : QString());
        // Well past the 350 ms that began with "app": a wait that had not been called off would
        // send its searches now.
        p.f.clock.advance(1000);
        QCOMPARE(p.f.api->searchCalls.size(), 0);
    }

    // Opening a result selects its conversation and ends the search; only a
    // message result asks the chat to jump.
    void openingResults_data() {
        QTest::addColumn<bool>("message");
        QTest::newRow("conversation result") << false;
        QTest::newRow("message result") << true;
    }
    void openingResults() {
        QFETCH(bool, message);
        Pane p;
        // Starts on another tab, so the check for tab 0 below proves that opening a result
        // switches to it.
        p.f.graph->notifier(railTabProvider)->set(2);
        p.type(QStringLiteral("banana"));
        p.f.clock.advance(350);
        // The query matches the title of c2 and a message in c1, so the two kinds of result lead
        // to different conversations and cannot be mixed up.
        p.f.answerSearch("p1", {found("m1", "a banana", 1)});
        p.f.answerSearch("g2", {});
        p.f.answerSearch("p3", {});
        // rowOf gives -1 until the hit is there, and row 0 is a header.
        QTRY_VERIFY(p.rowOf(Kind::hit) > 0);
        p.pane->resultsView()->openRow(p.rowOf(message ? Kind::hit : Kind::conversation));
        p.f.graph->flush();
        const auto selected = p.f.graph->read(selectedConversationProvider);
        QVERIFY(selected);
        QCOMPARE(selected->id, message ? QStringLiteral("c1") : QStringLiteral("c2"));
        QCOMPARE(p.f.graph->read(railTabProvider), 0);
        const auto jump = p.f.graph->read(pendingJumpProvider);
        // Checks both directions: a jump for a message result, none for a conversation result.
        QCOMPARE(jump.has_value(), message);
        if (message) {
            QCOMPARE(jump->messageId, QStringLiteral("m1"));
            QCOMPARE(jump->targetId, QStringLiteral("p1"));
            QVERIFY(!jump->isGroup);
            QVERIFY(jump->message.has_value());
        }
        QCOMPARE(p.pane->searchField()->text(), QString());
        QCOMPARE(p.pane->shows(), ConversationListPane::Shows::list);
        QCOMPARE(p.f.graph->read(messageSearchProvider), MsgSearchState{});
    }

    // Header and status rows are no results.
    void rowsThatAreNoResultsDoNothing() {
        Pane p;
        p.type(QStringLiteral("apple"));
        p.pane->resultsView()->openRow(0);
        // The clock has not moved, so the searching row is still there, at row 3.
        p.pane->resultsView()->openRow(p.rowOf(Kind::searching));
        QVERIFY(!p.f.graph->read(selectedConversationProvider));
        QCOMPARE(p.pane->shows(), ConversationListPane::Shows::results);
    }

    // The query shows in the accent colour within the hit line, whatever
    // its case.
    void hitLineHighlightsTheQuery() {
        Pane p;
        p.type(QStringLiteral("KIWI"));
        p.f.clock.advance(350);
        p.f.answerSearch("p1", {found("m1", "kiwi", 1)});
        p.f.answerSearch("p3", {found("m2", "no fruit", 2)});  // the service's choice
        p.f.answerSearch("g2", {});
        // No title contains "kiwi", so the rows are header, count and the two hits at 2 and 3.
        QTRY_COMPARE(p.rowOf(Kind::hit), 2);
        auto* view = p.pane->resultsView();
        // Lets pending layout and updates run before the view is grabbed.
        QCoreApplication::processEvents();
        const QImage image = view->viewport()->grab().toImage();
        auto accentIn = [&](int row) {
            const QRect r = view->visualRect(p.model()->index(row));
            // The strip of the row in which the hit's line is painted, to the right of the
            // avatar's side. These offsets have to follow the row's layout if that changes.
            const QRect line(r.left() + 70, r.top() + 33, r.width() - 90, 20);
            int n = 0;
            for (int y = line.top(); y <= line.bottom(); ++y) {
                for (int x = line.left(); x <= line.right(); ++x) {
                    // Maps view coordinates to image pixels, as the grab is larger on a scaled
                    // screen: at a ratio of 2, x = 100 reads pixel 200.
                    const QColor c =
                        image.pixelColor(x * image.width() / view->viewport()->width(),
                                         y * image.height() / view->viewport()->height());
                    // Counts pixels whose green and blue lie well above their red. Grey text has
                    // equal channels and does not count, while the softened edges of accent
                    // letters count if tinted strongly enough.
                    if (c.green() - c.red() > 60 && c.blue() - c.red() > 40) ++n;
                }
            }
            return n;
        };
        QVERIFY(accentIn(3) > 10);  // "kiwi" (newest first: row 3 is m2)
        QCOMPARE(accentIn(2), 0);   // "no fruit": nothing to highlight
    }
};

QTEST_MAIN(SearchResultsTest)
#include "search_results_test.moc"

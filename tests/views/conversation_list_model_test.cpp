/*
 * Checks that the conversation list model turns each new state of its controller into the few row
 * signals that the change needs, without a reset. A fake API answers the loads and a fake link
 * delivers messages; the controller takes them in, its `changed` signal hands the whole new list
 * to the model, and spies record what the model tells its views. The first load is finished inside
 * the fixture, so spies opened afterwards see only the change under test.
 */
#include <QtTest>

#include <QAbstractItemModelTester>

#include "core/async/manual_clock.h"
#include "features/conversations/conversations_controller.h"
#include "features/conversations/views/conversation_list_model.h"
#include "support/messaging_fakes.h"

using namespace talvek;
using talvek::test::FakeMessageApi;
using talvek::test::FakeMessageLink;

namespace {

const QString kMe = QStringLiteral("me");
// Start of the manual clock and time of the newest conversation, in milliseconds since the epoch.
// Row ages and message times are counted from here.
constexpr qint64 kBase = 1'765'000'000'000LL;

// A private text message to `kMe`. Its id comes from the sender alone, so a second message from
// the same sender within one fixture would repeat the id.
QJsonObject incoming(const QString& sender, qint64 ms) {
    return QJsonObject{
        {"id", "m-" + sender},   {"senderId", sender},        {"receiverId", kMe},
        {"chatType", "private"}, {"content", "hi " + sender}, {"messageType", "text"},
        {"createdAt", ms}};
}

// A list controller and the model of the pane, fed as the pane feeds it: the
// new state on every change. The tester checks every signal the model sends.
struct Fixture {
    // The controller gets a plain pointer to this clock, so the clock is declared before `list`
    // and outlives it.
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(kBase)};
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    std::unique_ptr<ConversationsController> list;
    ConversationListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // `count` conversations u0..u(count-1), newest first; the first `pinned`
    // of them pinned.
    Fixture(int count, int pinned) {
        ConversationsController::Deps deps;
        deps.api = api;
        deps.link = link;
        deps.clock = &clock;
        deps.currentUserId = [] { return std::optional<QString>(kMe); };
        // No conversation is open, so an incoming message leaves its row unread; the tests count
        // on `unreadCount` becoming 1.
        deps.selectedConversation = [] { return std::optional<Conversation>(); };
        list = std::make_unique<ConversationsController>(deps);
        // The model is the context object of the connection, which ends with it. A state without a
        // value gives null, and the model then keeps the rows it has.
        QObject::connect(list.get(), &ControllerBase::changed, &model, [this] {
            if (const ConversationList* shown = list->state().valueOrNull())
                model.setConversations(*shown);
        });
        // Called after the connection is made, so no change from here on can pass the model by.
        list->attached();
        QList<Conversation> rows;
        for (int i = 0; i < count; ++i) {
            Conversation c;
            c.id = QStringLiteral("c%1").arg(i);
            c.targetId = QStringLiteral("u%1").arg(i);
            // Pinned rows come first and each row is one minute older than the one above. The list
            // is thus already in its final order, and c0, c1 and so on sit at the rows of the same
            // number.
            c.isPinned = i < pinned;
            c.updatedAt = QDateTime::fromMSecsSinceEpoch(kBase - i * 60'000);
            rows.append(c);
        }
        api->conversationCalls.last().resolve(rows);
    }
    // The connected lambda holds `this` and the controller holds the address of the clock, so a
    // copy would still point into the original.
    Fixture(const Fixture&) = delete;
    // The controller goes first, so that it does not react to the failures that follow. The loop
    // then repeats until a pass finds no call left to fail.
    ~Fixture() {
        list.reset();
        while (api->failPending() > 0) {
        }
    }

    QStringList modelIds() const {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) out << model.at(r).id;
        return out;
    }
    // Dereferences the value without a check, which holds because the constructor has already
    // resolved the first load.
    QStringList listIds() const {
        QStringList out;
        for (const Conversation& c : *list->state().valueOrNull()) out << c.id;
        return out;
    }
};

// What the model told its views while one change went through.
struct Signals {
    // The spies record from their construction on, so a `Signals` is created right before the
    // change it is meant to watch.
    QSignalSpy moved, changed, reset, layout, inserted, removed;
    explicit Signals(QAbstractItemModel* m)
        : moved(m, &QAbstractItemModel::rowsMoved),
          changed(m, &QAbstractItemModel::dataChanged),
          reset(m, &QAbstractItemModel::modelReset),
          layout(m, &QAbstractItemModel::layoutChanged),
          inserted(m, &QAbstractItemModel::rowsInserted),
          removed(m, &QAbstractItemModel::rowsRemoved) {}
};

}  // namespace

class ConversationListModelTest : public QObject {
    Q_OBJECT
private slots:
    // An incoming message moves its one row to where it now belongs and
    // repaints that row only; nothing is reset or rebuilt.
    void anIncomingMessageMovesAndRepaintsOneRow_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pinned");
        QTest::addColumn<int>("sender");    // index of the conversation written to
        QTest::addColumn<qint64>("ageMs");  // how old the message is
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // With an age of 0 the message is stamped one minute after `kBase`, which makes it newer
        // than every row.
        QTest::newRow("to the top") << 200 << 0 << 120 << qint64(0) << 120 << 0;
        // Rows 0 to 2 are pinned and stay above, so the newest unpinned conversation lands on row
        // 3.
        QTest::newRow("below the pinned ones") << 200 << 3 << 150 << qint64(0) << 150 << 3;
        QTest::newRow("pinned one to the top") << 50 << 3 << 2 << qint64(0) << 2 << 0;
        QTest::newRow("the top row stays") << 50 << 0 << 0 << qint64(0) << 0 << 0;
        // An old message lands between its neighbours by time.
        QTest::newRow("down the list") << 50 << 0 << 10 << qint64(20 * 60'000 + 1) << 10 << 19;
    }
    void anIncomingMessageMovesAndRepaintsOneRow() {
        QFETCH(int, count);
        QFETCH(int, pinned);
        QFETCH(int, sender);
        QFETCH(qint64, ageMs);
        QFETCH(int, from);
        QFETCH(int, to);
        Fixture f(count, pinned);
        QCOMPARE(f.model.rowCount(), count);
        Signals s(&f.model);
        emit f.link->newMessages(
            incoming(QStringLiteral("u%1").arg(sender), kBase + 60'000 - ageMs));
        QCOMPARE(s.reset.size(), 0);
        QCOMPARE(s.layout.size(), 0);
        QCOMPARE(s.inserted.size() + s.removed.size(), 0);
        QCOMPARE(s.moved.size(), from == to ? 0 : 1);
        if (from != to) {
            // Arguments 1 and 2 of `rowsMoved` are the first and last row moved, so equal values
            // mean a single row. The target is checked through the repaint below, because Qt gives
            // the destination in the numbering before the move: 20, not 19, for a move down from
            // 10 to 19.
            QCOMPARE(s.moved.first().at(1).toInt(), from);
            QCOMPARE(s.moved.first().at(2).toInt(), from);
        }
        QCOMPARE(s.changed.size(), 1);
        // The repaint names the row at its new place, so it has to follow the move.
        QCOMPARE(s.changed.first().at(0).value<QModelIndex>().row(), to);
        QCOMPARE(s.changed.first().at(1).value<QModelIndex>().row(), to);
        QCOMPARE(f.model.at(to).id, QStringLiteral("c%1").arg(sender));
        QCOMPARE(f.model.at(to).unreadCount, 1);
        QCOMPARE(f.modelIds(), f.listIds());
    }

    // Marking read repaints one row in place; a removal takes one row out;
    // a fresh load with the same rows repaints them without a reset.
    void otherChangesTouchOnlyTheirRows() {
        // The message at kBase + 1 is newer than all the rest, but two rows are pinned, so c30
        // goes to row 2 with one unread message.
        Fixture f(40, 2);
        emit f.link->newMessages(incoming(QStringLiteral("u30"), kBase + 1));
        {
            // Each step has its own block and its own spies, so the signals of one step are not
            // counted in the next.
            Signals s(&f.model);
            f.list->markRead(QStringLiteral("c30"));
            QCOMPARE(s.moved.size() + s.reset.size() + s.layout.size(), 0);
            QCOMPARE(s.changed.size(), 1);
            QCOMPARE(s.changed.first().at(0).value<QModelIndex>().row(), 2);
            QCOMPARE(f.model.at(2).unreadCount, 0);
        }
        {
            Signals s(&f.model);
            detach(f.list->remove(QStringLiteral("c10")), lcUi);
            QCOMPARE(s.reset.size(), 0);
            QCOMPARE(s.removed.size(), 1);
            QCOMPARE(s.removed.first().at(1).toInt(), 11);  // c30 went up past it
            QCOMPARE(f.modelIds(), f.listIds());
            // The server answers only now, after the checks. The row was therefore already gone
            // while the deletion was still pending.
            f.api->plainCalls.last()->result.resolve(true);
        }
        {
            Signals s(&f.model);
            detach(f.list->silentRefresh(), lcUi);
            // The reload is answered with exactly the list the controller holds, so no row has a
            // reason to move.
            f.api->conversationCalls.last().resolve(f.list->state().valueOrNull()->toList());
            QCOMPARE(s.reset.size() + s.moved.size(), 0);
            QCOMPARE(f.modelIds(), f.listIds());
        }
    }
};

// The model needs no widgets, so a `main` with a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(ConversationListModelTest)
#include "conversation_list_model_test.moc"
#include "core/utils/log_categories.h"

#include <QTest>

#include <QHash>
#include <QRandomGenerator>

#include "features/conversations/conversation_list.h"

using namespace talvek;

namespace {

Conversation row(int i) {
    Conversation c;
    c.id = QStringLiteral("c%1").arg(i);
    c.targetId = QStringLiteral("u%1").arg(i);
    c.lastMessage = QStringLiteral("m%1").arg(i);
    c.unreadCount = i % 3;
    c.updatedAt = QDateTime::fromMSecsSinceEpoch(1'000 + i, Qt::UTC);  // tells the keys apart
    return c;
}

QList<Conversation> rows(int n) {
    QList<Conversation> out;
    for (int i = 0; i < n; ++i) out.append(row(i));
    return out;
}

QStringList ids(const ConversationList& list) {
    QStringList out;
    for (const Conversation& c : list) out << c.id;
    return out;
}

QStringList ids(const QList<Conversation>& list) {
    QStringList out;
    for (const Conversation& c : list) out << c.id;
    return out;
}

// Every way of reading the list agrees with the plain list it stands for.
void checkSame(const ConversationList& list, const QList<Conversation>& expected) {
    QCOMPARE(list.size(), expected.size());
    QCOMPARE(list.toList(), expected);
    QCOMPARE(ids(list), ids(expected));
    for (qsizetype i = 0; i < expected.size(); ++i) QCOMPARE(list.at(i), expected.at(i));
    QVERIFY(list == ConversationList(expected));  // built another way, still equal
    qint64 unread = 0;
    for (const Conversation& c : expected) unread += c.unreadCount;
    QCOMPARE(list.unreadTotal(), unread);
    // Any leading run of rows is found by its partition point, from the
    // keys the list keeps for its rows.
    QHash<qint64, qsizetype> place;
    for (qsizetype i = 0; i < expected.size(); ++i)
        place.insert(ConversationList::sortKeyOf(expected.at(i)).updated, i);
    const qsizetype n = expected.size();
    for (const qsizetype point : {qsizetype(0), qsizetype(1), n / 3, n / 2, n - 1, n}) {
        if (point < 0 || point > n) continue;
        QCOMPARE(list.partitionPoint([&](const ConversationList::SortKey& k) {
            return place.value(k.updated) < point;
        }),
                 point);
    }
}

}  // namespace

class SharedConversationListTest : public QObject {
    Q_OBJECT
private slots:
    // Long runs of single-row changes (moves up and down, changes in place,
    // removals) against a plain list: chunks split, merge and empty, and every
    // earlier version still reads as it was.
    void editsMatchAPlainList_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("removeEvery");  // every n-th step removes a row
        QTest::newRow("one row, in place only") << 1 << 0;
        QTest::newRow("a few") << 5 << 0;
        QTest::newRow("just over a chunk") << 17 << 0;
        QTest::newRow("hundreds") << 300 << 0;
        QTest::newRow("hundreds, shrinking to nothing") << 300 << 2;
        QTest::newRow("a thousand with removals") << 1000 << 7;
    }
    void editsMatchAPlainList() {
        QFETCH(int, size);
        QFETCH(int, removeEvery);
        QRandomGenerator random(size * 31 + removeEvery);
        QList<Conversation> expected = rows(size);
        ConversationList list(expected);
        QList<std::pair<ConversationList, QList<Conversation>>> history;
        for (int step = 0; step < 600 && !expected.isEmpty(); ++step) {
            const qsizetype n = expected.size();
            const auto from = qsizetype(random.bounded(int(n)));
            const quint64 base = list.version();
            if (removeEvery > 0 && step % removeEvery == 0) {
                list = list.withRowRemoved(from);
                expected.removeAt(from);
                QCOMPARE(list.lastEdit().kind, ConversationList::Edit::Kind::removed);
                QCOMPARE(list.lastEdit().from, from);
            } else {
                // Mostly to the top, as new messages go; sometimes anywhere.
                const auto to = step % 3 == 0 ? qsizetype(random.bounded(int(n))) : qsizetype(0);
                Conversation changed = expected.at(from);
                changed.lastMessage = QStringLiteral("step %1").arg(step);
                changed.unreadCount = step % 5;
                list = list.withRowMoved(from, to, changed);
                expected.removeAt(from);
                expected.insert(to, changed);
                QCOMPARE(list.lastEdit().kind, ConversationList::Edit::Kind::moved);
                QCOMPARE(list.lastEdit().from, from);
                QCOMPARE(list.lastEdit().to, to);
            }
            QCOMPARE(list.lastEdit().base, base);
            QVERIFY(list.version() != base);
            checkSame(list, expected);
            if (step % 50 == 0) history.append({list, expected});
        }
        for (const auto& [old, was] : history) checkSame(old, was);
    }

    // Moved where a stable sort of the changed list puts them (as the
    // conversation list does), rows that share a time still each have a key
    // of their own, in listed order, so one search by key finds any row.
    void movesInDisplayOrderKeepEveryKeyApart() {
        const auto displayOrder = [](const Conversation& a, const Conversation& b) {
            return ConversationList::compare(ConversationList::sortKeyOf(a),
                                             ConversationList::sortKeyOf(b)) < 0;
        };
        const auto at = [](int second) { return QDateTime::fromMSecsSinceEpoch(1000 * second); };
        QList<Conversation> expected = rows(80);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            expected[i].updatedAt = at(int(i % 3));
            expected[i].isPinned = i % 9 == 0;
        }
        std::stable_sort(expected.begin(), expected.end(), displayOrder);
        ConversationList list(expected);
        QRandomGenerator random(11);
        for (int step = 0; step < 300; ++step) {
            const auto from = qsizetype(random.bounded(int(expected.size())));
            Conversation changed = expected.at(from);
            changed.updatedAt = at(int(random.bounded(4)));  // now and then the same time
            if (step % 13 == 0) changed.isPinned = !changed.isPinned;
            changed.lastMessage = QStringLiteral("step %1").arg(step);
            expected[from] = changed;
            std::stable_sort(expected.begin(), expected.end(), displayOrder);
            const qsizetype to = expected.indexOf(changed);
            list = list.withRowMoved(from, to, changed);
            QCOMPARE(list.toList(), expected);
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i > 0)
                    QVERIFY(
                        ConversationList::listedBefore(list.sortKeyAt(i - 1), list.sortKeyAt(i)));
                const ConversationList::SortKey key = list.sortKeyAt(i);
                QCOMPARE(list.partitionPoint([&key](const ConversationList::SortKey& k) {
                    return ConversationList::listedBefore(k, key);
                }),
                         i);
            }
        }
    }

    // Equality looks at contents, not at how the rows are stored; moves keep
    // the set of conversations, removals and fresh lists do not.
    void equalityAndMembership() {
        const ConversationList a(rows(100));
        const ConversationList b(rows(100));
        QVERIFY(a == b);
        QVERIFY(a.version() != b.version());
        const ConversationList moved = a.withRowMoved(40, 0, a.at(40));
        QVERIFY(!(moved == a));
        QCOMPARE(moved.membership(), a.membership());
        const ConversationList back = moved.withRowMoved(0, 40, moved.at(0));
        QVERIFY(back == a);
        Conversation read = a.at(99);
        read.unreadCount = 3;
        QVERIFY(!(a.withRowMoved(99, 99, read) == a));
        QVERIFY(a.withRowRemoved(3).membership() != a.membership());
        // A move past rows equal to the moved one changes nothing, whichever
        // side is asked.
        const ConversationList same(QList<Conversation>(5, row(7)));
        QVERIFY(same.withRowMoved(0, 4, row(7)) == same);
        QVERIFY(same == same.withRowMoved(4, 1, row(7)));
        QVERIFY(!(same.withRowMoved(4, 1, row(8)) == same));
        QVERIFY(ConversationList() == ConversationList(QList<Conversation>{}));
        QVERIFY(!(ConversationList() == a));
    }
};

QTEST_GUILESS_MAIN(SharedConversationListTest)
#include "shared_conversation_list_test.moc"

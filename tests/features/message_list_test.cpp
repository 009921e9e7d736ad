/*
 * Checks the functions that sort, merge and update a chat's message list, and the filter that
 * tells which identifiers may be held. Most tests are tables of short texts: tokens() turns a text
 * into messages, the function under test changes them, and written() turns the outcome back into
 * text to compare. The two notations differ: written() adds marks for sending, failed and revoked,
 * and leaves out the sender and the time. Where order matters, the time given to each token
 * decides what a row expects.
 */
#include <QRegularExpression>
#include <QTest>

#include "features/chat/message_list.h"

using namespace talvek;

namespace {

// Token seconds count from here, so "1" and "2" lie 1000 ms apart. The expected orders rest on
// these differences alone.
const qint64 kBase = 1'765'000'000'000LL;

// A message written as a token: "[<]id[/cmid][@seconds][!]". "<" marks the
// peer's message (else mine), "!" a read one; an id "temp_cN" is a local copy
// still sending. Times default to the id's number in seconds (copies: 1000+N).
Message token(const QString& text) {
    // Captures 1 to 5 are the peer mark, the id, the client id, the seconds and the read mark.
    // Their order is fixed: "<2@5!" is a token, "2!@5" is not.
    static const QRegularExpression form(
        QStringLiteral("^(<)?([A-Za-z_0-9]+)(?:/([A-Za-z0-9]+))?(?:@(\\d+))?(!)?$"));
    const auto match = form.match(text);
    Q_ASSERT(match.hasMatch());
    Message m;
    m.id = match.captured(2);
    m.isMine = match.captured(1).isEmpty();
    m.senderId = m.isMine ? QStringLiteral("me") : QStringLiteral("peer");
    const bool temporary = isTemporaryMessageId(m.id);
    if (temporary) {
        // Drops the five characters of "temp_", so "temp_c1" gets client id "c1" and pairs with a
        // stored message written "5/c1".
        m.setClientMessageId(m.id.mid(5));
        m.sendStatus = SendStatus::sending;
    }
    if (!match.captured(3).isEmpty()) m.setClientMessageId(match.captured(3));
    qint64 seconds = 0;
    if (!match.captured(4).isEmpty()) {
        seconds = match.captured(4).toLongLong();
    } else {
        // Works on a copy because remove() changes the string in place. "7" gives 7 seconds and
        // "temp_c2" gives 1002, which puts copies behind the stored messages of these tests unless
        // a time is written out.
        const QString digits = QString(m.id).remove(QRegularExpression(QStringLiteral("\\D")));
        seconds = digits.toLongLong() + (temporary ? 1000 : 0);
    }
    m.setCreatedAt(QDateTime::fromMSecsSinceEpoch(kBase + seconds * 1000));
    m.isRead = !match.captured(5).isEmpty();
    return m;
}

// Empty parts are skipped, so a text without tokens gives an empty list.
QList<Message> tokens(const QString& text) {
    QList<Message> out;
    for (const QString& t : text.split(u' ', Qt::SkipEmptyParts)) out << token(t);
    return out;
}

// The list sorted, as tokens: id, "/cmid" for a stored message with one,
// "!" when read, "~" while sending, "x" when failed, "R" when revoked.
QString written(QList<Message> list, bool sort = true) {
    // Takes the list by value, so sorting leaves the caller's alone. Pass false to see the order a
    // function really returned; sorting would hide a message put in the wrong place.
    if (sort) sortByTime(list);
    QStringList out;
    for (const Message& m : list) {
        QString t = m.id;
        // A copy's client id is already part of its id, so it is not written twice.
        if (!isTemporaryMessageId(m.id) && !m.clientMessageId().isEmpty())
            t += u'/' + m.clientMessageId();
        // The marks come in a fixed order that the expected texts must follow: a read and revoked
        // message is "1!R", never "1R!".
        if (m.isRead) t += u'!';
        if (m.sendStatus == SendStatus::sending) t += u'~';
        if (m.sendStatus == SendStatus::failed) t += u'x';
        if (m.isRevoked) t += u'R';
        out << t;
    }
    return out.join(u' ');
}

// For functions that return nothing when there is nothing to do. "unchanged" is thus not the same
// as an equal list, and a returned list is sorted before it is written.
QString written(const std::optional<QList<Message>>& list) {
    return list ? written(*list) : QStringLiteral("unchanged");
}

}  // namespace

class MessageListTest : public QObject {
    Q_OBJECT
private slots:
    void sorting_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("sorted");
        QTest::newRow("by time") << "3 1 2"
                                 << "1 2 3";
        // All but 8 share one time, so the ids decide. As text "10" and "11" would come before
        // "9"; by number 9 is first. Copies follow the stored messages even when they came before
        // them in the list.
        QTest::newRow("one millisecond: stored by number, then copies in order")
            << "temp_c2@1 11@1 temp_c1@1 9@1 10@1 8@0"
            << "8 9 10 11 temp_c1~ temp_c2~";
    }
    void sorting() {
        QFETCH(QString, list);
        QFETCH(QString, sorted);
        QCOMPARE(written(tokens(list)), sorted);
    }

    void mergingAPage_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("merged");
        QTest::newRow("new ones added, one entry per id") << "1 2"
                                                          << "3 2"
                                                          << "1 2 3";
        QTest::newRow("duplicates held collapse") << "1 1"
                                                  << ""
                                                  << "1";
        // The ids "temp_c1" and "5" differ; the shared client id c1 is what pairs them. Without
        // that match the message would show twice.
        QTest::newRow("the stored message replaces its copy") << "1 temp_c1"
                                                              << "5/c1"
                                                              << "1 5/c1";
        // Client id c2 does not match c1, so both remain. The copy's default time is 1001 seconds,
        // hence its place after 4.
        QTest::newRow("another copy stays") << "temp_c1"
                                            << "4/c2"
                                            << "4/c2 temp_c1~";
        // Read holds if either side says so: a page fetched before the receipt arrived must not
        // turn the message unread again.
        QTest::newRow("a receipt seen here is kept") << "2!"
                                                     << "2"
                                                     << "2!";
        QTest::newRow("a receipt of the page is taken") << "2"
                                                        << "2!"
                                                        << "2!";
    }
    void mergingAPage() {
        QFETCH(QString, held);
        QFETCH(QString, page);
        QFETCH(QString, merged);
        // Sorted before comparing, so these rows check the content of the merged list and not the
        // order it was returned in.
        QCOMPARE(written(mergePage(tokens(held), tokens(page))), merged);
    }

    void upserting_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result");
        QTest::newRow("the echo replaces the copy by client id") << "temp_c1"
                                                                 << "7/c1"
                                                                 << "7/c1";
        QTest::newRow("same stored id replaced") << "7"
                                                 << "7!"
                                                 << "7!";
        QTest::newRow("a receipt seen here is kept") << "7!"
                                                     << "7"
                                                     << "7!";
        QTest::newRow("a new one is added") << "1"
                                            << "<2"
                                            << "1 2";
        QTest::newRow("an older one goes in its place") << "1 3"
                                                        << "<2"
                                                        << "1 2 3";
        // The copy stood at 1001 seconds, behind 5. The stored message is at 2 seconds, so
        // replacing it in place would break the time order.
        QTest::newRow("the echo's own time moves it") << "5 temp_c1"
                                                      << "7/c1@2"
                                                      << "7/c1 5";
        QTest::newRow("a repeat in the middle stays") << "1 2 3"
                                                      << "<2!"
                                                      << "1 2! 3";
        // Repeats are first looked for among the messages of their own time.
        QTest::newRow("a repeat at a later time moves") << "1 2 3"
                                                        << "<1@9"
                                                        << "2 3 1";
        // Message 3 is held at 3 seconds and comes again at 0, where no held message is. If the
        // search ended there, the list would get a second 3.
        QTest::newRow("a repeat at an earlier time moves") << "1 2 3"
                                                           << "<3@0"
                                                           << "3 1 2";
        // All three are at 5 seconds, so the time alone cannot pick the entry; the id must, and
        // the message keeps its place.
        QTest::newRow("a repeat among others of its time") << "1@5 2@5 3@5"
                                                           << "<2@5!"
                                                           << "1 2! 3";
    }
    void upserting() {
        QFETCH(QString, list);
        QFETCH(QString, message);
        QFETCH(QString, result);
        const QList<Message> out = upsertMessage(tokens(list), token(message));
        // A list in time order stays in it: the chat publishes it unsorted.
        QCOMPARE(written(out, false), result);
    }

    // The identifier filter answers "maybe" for every identifier it was given,
    // before and after growing, and "no" for others.
    void theIdFilterNeverMissesAHeldId() {
        QList<Message> held;
        for (int i = 0; i < 100; ++i) held << token(QString::number(i));
        MessageIdFilter filter;
        QVERIFY(!filter.mayHold(QStringLiteral("1")));  // nothing built yet
        filter.rebuild(held);
        // Adds ten times as many identifiers as the filter was built with, so that it has to grow
        // without losing earlier ones.
        for (int i = 100; i < 1100; ++i) filter.add(QString::number(i));
        // Adding an identifier twice must not disturb the others.
        filter.add(QString::number(5));  // again
        int wrong = 0;
        for (int i = 0; i < 1100; ++i) QVERIFY(filter.mayHold(QString::number(i)));
        // These 2000 identifiers were never given to the filter, so each "maybe" among them is a
        // false one and is counted.
        for (int i = 1100; i < 3100; ++i) wrong += filter.mayHold(QString::number(i)) ? 1 : 0;
        QVERIFY2(wrong <= 1, qPrintable(QString::number(wrong)));  // a 32-bit hash may collide
        // A rebuild starts from nothing: 5 was added before and must be forgotten now.
        filter.rebuild({});
        QVERIFY(!filter.mayHold(QStringLiteral("5")));
    }

    // A caller that knows the identifier is not held skips looking for it:
    // the client identifier still finds the local copy.
    void upsertingANewMessageSkipsTheIdSearch() {
        // The last argument of upsertMessage, false, is the caller's word that the id is not in
        // the list. That is true of both calls here: 3 is not in "1 2", nor 7 in "5 temp_c1".
        QCOMPARE(written(upsertMessage(tokens("1 2"), token("<3"), false), false),
                 QStringLiteral("1 2 3"));
        QCOMPARE(written(upsertMessage(tokens("5 temp_c1"), token("7/c1"), false), false),
                 QStringLiteral("5 7/c1"));
    }

    void settlingASend_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("stored");  // "-": the service returned none
        QTest::addColumn<QString>("result");
        QTest::newRow("the copy becomes the stored message") << "1 temp_c1"
                                                             << "9/c1"
                                                             << "1 9/c1";
        QTest::newRow("a receipt of the copy is kept") << "temp_c1!"
                                                       << "9/c1"
                                                       << "9/c1!";
        // The copy keeps its temporary id and loses only the "~", since there is no stored id to
        // take over.
        QTest::newRow("no stored message: the copy is sent") << "temp_c1"
                                                             << "-"
                                                             << "temp_c1";
        // The copy may be gone by the time the service answers; the stored message is then
        // inserted instead of being lost.
        QTest::newRow("no copy: the stored message goes in") << "1"
                                                             << "9/c1"
                                                             << "1 9/c1";
        QTest::newRow("no copy and nothing stored") << "1"
                                                    << "-"
                                                    << "unchanged";
    }
    void settlingASend() {
        QFETCH(QString, list);
        QFETCH(QString, stored);
        QFETCH(QString, result);
        // The type is spelled out because std::nullopt and a plain Message have no common type for
        // the conditional.
        const std::optional<Message> answer =
            stored == u"-" ? std::nullopt : std::optional<Message>(token(stored));
        // The client id is always c1, so a row that is to settle a copy must name it temp_c1.
        QCOMPARE(written(settleCopy(tokens(list), QStringLiteral("c1"), answer)), result);
    }

    void failingASend_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("result");
        QTest::newRow("the waiting copy fails") << "1 temp_c1"
                                                << "1 temp_c1x";
        // The stored message carries client id c1 too, but it is no longer a waiting copy. An
        // error that comes after the echo must not mark it failed.
        QTest::newRow("the echo is here: stored, nothing fails") << "9/c1"
                                                                 << "unchanged";
        QTest::newRow("another copy is left alone") << "temp_c2"
                                                    << "unchanged";
    }
    void failingASend() {
        QFETCH(QString, list);
        QFETCH(QString, result);
        const auto failed = failCopy(tokens(list), QStringLiteral("c1"), QStringLiteral("E"),
                                     QStringLiteral("why"));
        QCOMPARE(written(failed), result);
        if (failed) {
            // The failed copy is the last entry in the one row that returns a list, so last() is
            // the message to look at.
            QCOMPARE(failed->last().failCode(), QStringLiteral("E"));
            QCOMPARE(failed->last().failReason(), QStringLiteral("why"));
        }
    }

    void receiptsAndRevocations_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<QString>("revoked");
        // Both results start from the same fresh list, not from each other, so the revoked text is
        // "1R" and not "1!R".
        QTest::newRow("mine becomes read, and revoked") << "1 2"
                                                        << "1! 2"
                                                        << "1R 2";
        // Only my own messages take a receipt, while revoking works for either side. The "<" is
        // not written back, hence "1R".
        QTest::newRow("the peer's: no receipt") << "<1"
                                                << "unchanged"
                                                << "1R";
        QTest::newRow("already read or revoked") << "1!"
                                                 << "unchanged"
                                                 << "1!R";
        QTest::newRow("not held") << "2"
                                  << "unchanged"
                                  << "unchanged";
    }
    void receiptsAndRevocations() {
        QFETCH(QString, list);
        QFETCH(QString, delivered);
        QFETCH(QString, revoked);
        QCOMPARE(written(markDelivered(tokens(list), QStringLiteral("1"))), delivered);
        auto once = markRevoked(tokens(list), QStringLiteral("1"));
        QCOMPARE(written(once), revoked);
        // Revoking again must report no change, so a repeated notice gives no new list.
        if (once) QVERIFY(!markRevoked(*once, QStringLiteral("1")));
    }

    void uploadProgressNeverGoesBack() {
        QList<Message> list = tokens(QStringLiteral("1 temp_c1"));
        auto half = withUploadProgress(list, QStringLiteral("c1"), 0.5);
        QVERIFY(half);
        QCOMPARE(half->last().uploadProgress(), std::optional<double>(0.5));
        // A lower value and an equal one both return nothing, so reports that arrive late or twice
        // cannot move the bar back.
        QVERIFY(!withUploadProgress(*half, QStringLiteral("c1"), 0.4));
        QVERIFY(!withUploadProgress(*half, QStringLiteral("c1"), 0.5));
        // No copy has client id c9, so there is nothing to update.
        QVERIFY(!withUploadProgress(list, QStringLiteral("c9"), 0.7));
    }

    void oldestStoredIdSkipsCopies() {
        // The copy stands first in this list, so simply taking the first entry would return a
        // temporary id.
        QCOMPARE(oldestStoredId(tokens(QStringLiteral("temp_c1 4 5"))),
                 std::optional<QString>("4"));
        // With copies alone there is no stored id to give, and the result is empty.
        QVERIFY(!oldestStoredId(tokens(QStringLiteral("temp_c1"))));
    }
};

// Runs without a GUI. The include below must stay: the class with Q_OBJECT is defined in a source
// file, so its generated code has to be compiled in here.
QTEST_GUILESS_MAIN(MessageListTest)
#include "message_list_test.moc"

/*
 * Checks how a moment is worded relative to a given "now", in a short form for lists and a longer
 * one for messages, and then which identifiers count as the official one. The current time is
 * passed in rather than read from the clock, so the expected texts stay valid on any day. The time
 * zone is state of the whole process: it is set once before the first test, and the
 * daylight-saving test changes it and sets it back.
 */
#include <QtTest>

#include "core/utils/official_ids.h"
#include "core/utils/time_format.h"

using namespace talvek;

// Local times are read in a fixed zone so that the cases mean the same on
// every machine.
class TimeFormatTest : public QObject {
    Q_OBJECT

    // Wednesday 2025-12-10 14:30 local.
    const QDateTime now{QDate(2025, 12, 10), QTime(14, 30)};

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Shanghai");
        // Changing the variable isn't enough by itself; tzset() makes the C library read it again.
        tzset();
    }

    void formats_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        // The moment is 14:29:30, and the seconds are dropped, not rounded up to 14:30.
        QTest::newRow("30 s ago") << now.addSecs(-30) << "14:29"
                                  << "14:29";
        QTest::newRow("early today, padded")
            << QDateTime(QDate(2025, 12, 10), QTime(9, 5)) << "09:05"
            << "09:05";
        // A moment on a later day is shown like one from today, by its time alone.
        QTest::newRow("tomorrow (clock skew)") << now.addDays(1) << "14:30"
                                               << "14:30";
        QTest::newRow("yesterday 23:59") << QDateTime(QDate(2025, 12, 9), QTime(23, 59)) << "昨天"
                                         << "昨天 23:59";
        // This is 38.5 hours before now and the row above only 14.5, yet both are "yesterday":
        // calendar days are counted, not spans of 24 hours.
        QTest::newRow("yesterday 00:00") << QDateTime(QDate(2025, 12, 9), QTime(0, 0)) << "昨天"
                                         << "昨天 00:00";
        QTest::newRow("2 days: Monday") << QDateTime(QDate(2025, 12, 8), QTime(8, 0)) << "星期一"
                                        << "星期一 08:00";
        QTest::newRow("6 days: Thursday")
            << QDateTime(QDate(2025, 12, 4), QTime(23, 59)) << "星期四"
            << "星期四 23:59";
        QTest::newRow("6 days: Sunday") << QDateTime(QDate(2025, 12, 7), QTime(1, 2)) << "星期日"
                                        << "星期日 01:02";
        // Weekday names reach back six days. On the seventh the same weekday would come round
        // again, so the date takes over, without a year while the year is the current one. Month
        // and day aren't padded, but the time is.
        QTest::newRow("7 days, same year") << QDateTime(QDate(2025, 12, 3), QTime(14, 5)) << "12/3"
                                           << "12月3日 14:05";
        QTest::newRow("March this year") << QDateTime(QDate(2025, 3, 7), QTime(14, 5)) << "3/7"
                                         << "3月7日 14:05";
        QTest::newRow("1 Jan last year") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << "2024/1/1"
                                         << "2024年1月1日 00:00";
        // Shanghai is eight hours ahead, so 17:00 UTC on the 9th is already today. Taking the day
        // before converting would give "yesterday".
        QTest::newRow("in UTC, local day counts")
            << QDateTime(QDate(2025, 12, 9), QTime(17, 0), Qt::UTC)  // 01:00 on the 10th local
            << "01:00"
            << "01:00";
    }
    void formats() {
        QFETCH(QDateTime, time);
        QFETCH(QString, list);
        QFETCH(QString, message);
        QCOMPARE(formatListTime(time, now), list);
        QCOMPARE(formatMessageTime(time, now), message);
    }

    void noTimeIsEmptyNotNull() {
        // Checked separately because QCOMPARE treats a null and an empty QString as equal.
        QVERIFY(!formatListTime(std::nullopt, now).isNull());
        QCOMPARE(formatListTime(std::nullopt, now), QString());
        QCOMPARE(formatMessageTime(std::nullopt, now), QString());
    }

    void daylightSavingDayStillCountsAsYesterday() {
        // In a zone with a spring-forward, the day before the change is 23
        // hours long; it is still "yesterday".
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // From 00:10 to 00:30 the next day is 24 h 20 min on the wall clock, but only 23 h 20 min
        // really pass because an hour is skipped. Dividing the elapsed time by 24 hours would give
        // 0 days and so "today".
        const QDateTime afterChange(QDate(2025, 3, 31), QTime(0, 30));
        const QDateTime dayBefore(QDate(2025, 3, 30), QTime(0, 10));
        QCOMPARE(formatListTime(dayBefore, afterChange), QStringLiteral("昨天"));
        // The variable holds for the whole process, so the zone chosen in initTestCase is put back
        // for the tests that follow.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void official_data() {
        QTest::addColumn<QString>("id");
        // A QString column can't say "no value", so this flag makes official() pass std::nullopt
        // and ignore the id.
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<bool>("official");
        QTest::newRow("canonical") << "0000001" << false << true;
        QTest::newRow("spaces around") << "  0000001 " << false << true;
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("+1") << "+1" << false << true;
        QTest::newRow("001") << "001" << false << true;
        // 41 characters in all: the count of leading zeros doesn't matter, only the number they
        // lead to.
        QTest::newRow("many zeros") << QString(40, u'0') + u'1' << false << true;
        QTest::newRow("-1") << "-1" << false << false;
        QTest::newRow("2") << "2" << false << false;
        QTest::newRow("0000002") << "0000002" << false << false;
        QTest::newRow("10") << "10" << false << false;
        QTest::newRow("letter after") << "0000001a" << false << false;
        // Spaces are dropped at the ends only; one between the digits makes the id invalid.
        QTest::newRow("inner space") << "00 01" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("blank") << "   " << false << false;
        QTest::newRow("null") << "" << true << false;
    }
    void official() {
        QFETCH(QString, id);
        QFETCH(bool, isNull);
        QFETCH(bool, official);
        QCOMPARE(isOfficialTalvekId(isNull ? std::nullopt : std::optional<QString>(id)), official);
    }
};

QTEST_GUILESS_MAIN(TimeFormatTest)
#include "time_format_test.moc"

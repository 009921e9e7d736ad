/*
 * Formats a time relative to now, in a short form for lists and a longer one for chat messages.
 * All public functions go through format, which picks the wording from the number of local
 * calendar days between the two times. The overloads without now read the system clock; the others
 * give repeatable results for a given time zone.
 */
#include "core/utils/time_format.h"

#include "core/async/clock.h"

namespace talvek {

namespace {

QString _pad(int value) {
    return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

QString weekdayName(int dayOfWeek) {
    static const char16_t* const names[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                            u"星期五", u"星期六", u"星期日"};
    // Qt numbers the days from 1 for Monday to 7 for Sunday, so 7 maps to index 6.
    return QString::fromUtf16(names[(dayOfWeek - 1) % 7]);
}

// Calendar days from the local day of `time` to that of `now`. Counted on
// the calendar rather than as elapsed hours, so that a day shortened by a
// daylight-saving change still counts as a whole day.
qint64 daysBetween(const QDateTime& time, const QDateTime& now) {
    return time.toLocalTime().date().daysTo(now.toLocalTime().date());
}

enum class Style { list, message };

QString format(const std::optional<QDateTime>& time, const QDateTime& now, Style style) {
    if (!time || !time->isValid()) return QStringLiteral("");
    const QDateTime local = time->toLocalTime();
    const QDateTime nowLocal = now.toLocalTime();
    const qint64 d = daysBetween(local, nowLocal);
    QString hm = _pad(local.time().hour()) + u':' + _pad(local.time().minute());
    const QDate date = local.date();
    // Times later than now give zero or negative days and also show just the hour and minute.
    if (d < 1) return hm;
    if (d == 1) return style == Style::list ? QStringLiteral("昨天") : QStringLiteral("昨天 ") + hm;
    // Two to six days back, a weekday name is unambiguous; at seven it would repeat today's. Seen
    // on Tuesday 12 March 2024, 7 March is 星期四 but 5 March is "3/5".
    if (d <= 6) {
        const QString name = weekdayName(date.dayOfWeek());
        return style == Style::list ? name : name + u' ' + hm;
    }
    // The calendar year decides, not the distance: on 3 January 2024, 20 December 2023 is only 14
    // days back yet shows as "2023/12/20".
    const bool sameYear = date.year() == nowLocal.date().year();
    if (style == Style::list) {
        const QString md = QString::number(date.month()) + u'/' + QString::number(date.day());
        return sameYear ? md : QString::number(date.year()) + u'/' + md;
    }
    const QString md =
        QString::number(date.month()) + u'月' + QString::number(date.day()) + u'日' + u' ' + hm;
    return sameYear ? md : QString::number(date.year()) + u'年' + md;
}

}  // namespace

QString formatListTime(const std::optional<QDateTime>& time, const QDateTime& now) {
    return format(time, now, Style::list);
}

QString formatListTime(const std::optional<QDateTime>& time) {
    return format(time, Clock::system().now(), Style::list);
}

QString formatMessageTime(const std::optional<QDateTime>& time, const QDateTime& now) {
    return format(time, now, Style::message);
}

QString formatMessageTime(const std::optional<QDateTime>& time) {
    return format(time, Clock::system().now(), Style::message);
}

}  // namespace talvek

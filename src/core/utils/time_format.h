#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace talvek {

// Times as a list shows them: "09:05" today, "昨天", a weekday within the
// week, "3/7" this year, "2024/3/7" before. Empty for no time.
QString formatListTime(const std::optional<QDateTime>& time, const QDateTime& now);
QString formatListTime(const std::optional<QDateTime>& time);

// Times above chat messages: the same days, always with the hour and minute
// ("昨天 09:05", "星期二 09:05", "3月7日 09:05", "2024年3月7日 09:05").
QString formatMessageTime(const std::optional<QDateTime>& time, const QDateTime& now);
QString formatMessageTime(const std::optional<QDateTime>& time);

}  // namespace talvek

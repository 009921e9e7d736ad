#include "core/utils/official_ids.h"

#include <QRegularExpression>

namespace talvek {

bool isOfficialTalvekId(const std::optional<QString>& talvekId) {
    if (!talvekId) return false;
    const QString t = talvekId->trimmed();
    if (t.isEmpty()) return false;
    if (t == kOfficialTalvekId) return true;
    // An optional sign, then decimal digits only; leading zeros are allowed,
    // so the value is compared after dropping them (no overflow on long runs).
    static const QRegularExpression integer(QStringLiteral("^([+-]?)(\\d+)$"));
    const auto m = integer.match(t);
    if (!m.hasMatch()) return false;
    QString digits = m.captured(2);
    while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits != QStringLiteral("1")) return false;
    return m.captured(1) != QStringLiteral("-");
}

}  // namespace talvek

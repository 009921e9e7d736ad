/*
 * Turns textual identifiers into JSON values. The text is matched against an integer pattern
 * before it is converted, so a conversion that fails leaves the identifier as text.
 */
#include "data/api/request_ids.h"

#include <QRegularExpression>

#include <optional>

namespace talvek {

namespace {

std::optional<qint64> integerOf(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9A-Fa-f]+$"));
    bool ok = false;
    qint64 n = 0;
    if (decimal.match(text).hasMatch()) {
        n = text.toLongLong(&ok, 10);
    } else if (hex.match(text).hasMatch()) {
        // The prefix is cut off first: "0x1F" is read as "1F" and gives 31.
        n = text.mid(2).toLongLong(&ok, 16);
    }
    if (!ok) return std::nullopt;  // also what does not fit in 64 bits
    return n;
}

}  // namespace

QJsonValue idValue(const QString& id) {
    if (const auto n = integerOf(id)) return QJsonValue(*n);
    return QJsonValue(id);
}

QJsonArray idValues(const QStringList& ids) {
    QJsonArray out;
    for (const QString& id : ids) out.append(idValue(id));
    return out;
}

}  // namespace talvek

/*
 * Reads the expiry time out of a token without checking its signature; the first and third parts
 * are only counted. jwtExpiry turns the middle part into JSON text, and a malformed step on the
 * way gives none. The JSON reader confirms that "exp" is a number, then topLevelLiteral scans the
 * same text again for its spelling, which the parsed number no longer holds. That scanner relies
 * on the parse having succeeded first, since it does little checking of its own.
 */
#include "core/network/jwt_expiry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace talvek {

namespace {

// The raw text of a top-level member's value in a JSON object text already
// known to be valid (the last one when the key repeats, as the JSON reader
// keeps it); empty when absent.
QString topLevelLiteral(const QString& json, const QString& key) {
    const qsizetype n = json.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && json[i].isSpace()) ++i;
    };
    // A backslash skips two characters, so the escaped quote in "a\"b" does not end the string.
    auto skipString = [&] {  // at the opening quote; ends after the closing one
        ++i;
        while (i < n && json[i] != u'"') i += json[i] == u'\\' ? 2 : 1;
        ++i;
    };
    // Stops on the comma or closing bracket that follows the value without consuming it; brackets
    // and commas inside nested values or strings are passed over.
    auto skipValue = [&] {
        if (json[i] == u'"') {
            skipString();
            return;
        }
        int depth = 0;
        while (i < n) {
            const QChar c = json[i];
            if (c == u'"') {
                skipString();
                continue;
            }
            if (c == u'{' || c == u'[') ++depth;
            if (c == u'}' || c == u']') {
                if (depth == 0) return;
                --depth;
            }
            if (c == u',' && depth == 0) return;
            ++i;
        }
    };
    QString found;
    skipSpace();
    if (i >= n || json[i] != u'{') return found;
    ++i;
    for (;;) {
        skipSpace();
        if (i >= n || json[i] != u'"') return found;
        const qsizetype keyStart = i;
        skipString();
        const QJsonDocument keyDoc =
            QJsonDocument::fromJson((u'[' + json.mid(keyStart, i - keyStart) + u']').toUtf8());
        const QString name = keyDoc.array().at(0).toString();
        skipSpace();
        if (i >= n || json[i] != u':') return found;
        ++i;
        skipSpace();
        const qsizetype valueStart = i;
        skipValue();
        // Overwriting an earlier match and scanning on makes the last duplicate win.
        if (name == key) found = json.mid(valueStart, i - valueStart).trimmed();
        skipSpace();
        if (i >= n || json[i] != u',') return found;
        ++i;
    }
}

}  // namespace

std::optional<QDateTime> jwtExpiry(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) return std::nullopt;
    QString payload = parts.at(1);
    // Maps the URL-safe alphabet to the standard one; padding then fills up to a multiple of four,
    // so 10 characters gain two "=".
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0) payload.append(u'=');
    const auto bytes =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    // Stateless makes a sequence cut off at the end an error instead of holding it for a later
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    if (!doc.object().value(QLatin1String("exp")).isDouble()) return std::nullopt;
    // Qt reads 1.7e9 and 1765790000.0 as integers too; only an integer
    // literal counts, so look at how "exp" was written.
    const QString literal = topLevelLiteral(text, QStringLiteral("exp"));
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    if (!integer.match(literal).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 exp = literal.toLongLong(&ok);
    // The range is checked before multiplying, as signed overflow is undefined: 9223372036854775
    // seconds still fits in milliseconds, 9223372036854776 does not.
    if (!ok || exp > std::numeric_limits<qint64>::max() / 1000 ||
        exp < std::numeric_limits<qint64>::min() / 1000) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(exp * 1000);
}

}  // namespace talvek

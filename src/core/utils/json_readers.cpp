/*
 * Turns JSON of uncertain type into plain integers, booleans, texts, lists and maps. Each reader
 * branches on the type the value really has and falls back to 0, false or an empty result, so
 * callers can chain them without checking in between. The usual path for a list reply is
 * asJsonList to unwrap it, then asJsonMap on each entry. No state is kept.
 */
#include "core/utils/json_readers.h"

#include <cmath>
#include <limits>

namespace talvek {

qint64 asInt(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return 0;
        // Casting a double outside the range of qint64 is undefined behaviour, so the limit sits
        // just under 2^63 (about 9.223e18). Larger magnitudes give 0 and are not clamped.
        if (d >= 9.2e18 || d <= -9.2e18) return 0;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        const QString s = value.toString();
        // An optional sign then digits only: no blanks, no decimal point.
        int i = 0;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
        // A sign with nothing after it, or an empty text, has no digits and counts as 0.
        if (i == s.size()) return 0;
        for (int j = i; j < s.size(); ++j) {
            if (s[j] < u'0' || s[j] > u'9') return 0;
        }
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        // Digits alone can still be too large: "9223372036854775808" is one past the maximum, so
        // ok is false and the result is 0.
        return ok ? n : 0;
    }
    return 0;
}

bool asBool(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString s = value.toString();
        return s == u"true" || s == u"1";
    }
    return false;
}

QJsonArray asJsonList(const QJsonValue& value) {
    if (value.isArray()) return value.toArray();
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        // The order of the keys decides when several hold lists. A key whose value is not a list
        // is passed over: {"list": null, "data": [1]} gives [1]. Only one level is opened, so
        // {"data": {"list": [1]}} gives an empty list.
        for (const char* key : {"list", "items", "records", "data", "rows"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isArray()) return v.toArray();
        }
    }
    return {};
}

QJsonObject asJsonMap(const QJsonValue& value) {
    return value.isObject() ? value.toObject() : QJsonObject{};
}

QJsonObject asJsonMap(const QVariant& value) {
    if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject();
    if (value.typeId() == QMetaType::QVariantMap) return QJsonObject::fromVariantMap(value.toMap());
    if (value.typeId() == QMetaType::QVariantHash) {
        return QJsonObject::fromVariantHash(value.toHash());
    }
    return {};
}

QString asText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            // Whole numbers, identifiers above 2^53 included, keep every
            // digit the parser kept: going through a double would round them.
            const qint64 whole = value.toInteger(1);
            // The two calls differ only in their fallback. Equal results mean a real integer was
            // read; 1.5 gives 1 and then 2, so it goes on to the code for fractions.
            if (whole == value.toInteger(2)) return QString::number(whole);
            const double d = value.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
                return QString::number(static_cast<qint64>(d));
            }
            return QString::number(d, 'g', std::numeric_limits<double>::max_digits10);
        }
        default:
            return {};
    }
}

}  // namespace talvek

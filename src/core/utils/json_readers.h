#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

namespace talvek {

// Lenient readers for service JSON whose types vary (counts as numbers or
// texts, flags as booleans, numbers or texts, lists bare or wrapped). They
// never fail.

// Integers as they are; other numbers truncated towards zero; texts of an
// optional sign and decimal digits parsed; anything else 0.
qint64 asInt(const QJsonValue& value);
// Booleans as they are; numbers true when not zero; only the texts "true"
// and "1" are true; anything else false.
bool asBool(const QJsonValue& value);
// A list as it is; from an object the first of "list", "items", "records",
// "data", "rows" that is a list; otherwise empty.
QJsonArray asJsonList(const QJsonValue& value);
// An object as it is (a QVariantMap is converted); anything else empty.
QJsonObject asJsonMap(const QJsonValue& value);
QJsonObject asJsonMap(const QVariant& value);

// The text of a scalar the way the service's identifiers and labels are
// read: texts as they are, integral numbers without a fraction, other
// numbers in their shortest form, booleans "true"/"false"; null, undefined,
// lists and objects give a null QString.
QString asText(const QJsonValue& value);

}  // namespace talvek

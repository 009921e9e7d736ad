#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

#include "core/utils/json_readers.h"

namespace talvek::json_keys {

// Key chains of the service's records: the value under the first key that is
// present and not null (an empty text is a value and stops the chain).
inline QJsonValue firstValue(const QJsonObject& json, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        QJsonValue v = json.value(QLatin1String(key));
        if (!v.isNull() && !v.isUndefined()) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The text of a value: scalars as asText gives them, lists and objects as
// compact JSON; none for null or absent.
inline std::optional<QString> textOf(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    if (v.isObject()) {
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    if (v.isArray()) {
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    }
    return asText(v);
}

inline std::optional<QString> firstText(const QJsonObject& json,
                                        std::initializer_list<const char*> keys) {
    return textOf(firstValue(json, keys));
}

}  // namespace talvek::json_keys

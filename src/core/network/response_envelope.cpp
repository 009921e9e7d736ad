/*
 * Turns reply bytes into a JSON value and takes the payload out of its envelope. decodeBody does
 * not fail: what it cannot parse becomes text, which unwrapEnvelope passes through like other
 * non-objects. For objects, a "success" member decides alone, and "code" is consulted only without
 * it.
 */
#include "core/network/response_envelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/network/api_exception.h"
#include "core/utils/json_readers.h"

namespace talvek {

namespace {

const QLatin1String kSuccess("success");
const QLatin1String kData("data");
const QLatin1String kMessage("message");
const QLatin1String kCode("code");

// The whole envelope travels in the exception, so a catcher can still read its other members. The
// fallback text covers an absent or null message, not an empty one.
[[noreturn]] void failWith(const QJsonObject& body) {
    const QJsonValue message = body.value(kMessage);
    const QString text = (message.isUndefined() || message.isNull()) ? QStringLiteral("请求失败")
                                                                     : envelopeText(message);
    throw ApiException(text, QJsonValue(body));
}

// The number 200 counts as success but the text "200" does not; as text only "0" does.
bool isSuccessCode(const QJsonValue& code) {
    if (code.isDouble()) return code.toDouble() == 0 || code.toDouble() == 200;
    return code.isString() && code.toString() == QLatin1String("0");
}

}  // namespace

QString envelopeText(const QJsonValue& value) {
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return asText(value);
}

QJsonValue unwrapEnvelope(const QJsonValue& value) {
    if (!value.isObject()) return value;
    const QJsonObject body = value.toObject();
    if (body.contains(kSuccess)) {
        // Only the boolean true passes; 1 or "true" is a failure.
        if (body.value(kSuccess) != QJsonValue(true)) failWith(body);
        return body.contains(kData) ? body.value(kData) : value;
    }
    // "data" alone does not make an envelope, so {"data": 1} comes back whole.
    if (body.contains(kData) && (body.contains(kCode) || body.contains(kMessage))) {
        const QJsonValue code = body.value(kCode);
        if (body.contains(kCode) && !code.isNull() && !isSuccessCode(code)) failWith(body);
        return body.value(kData);
    }
    return value;
}

QJsonValue decodeBody(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
    // Wrapped in a list so that scalar bodies ("5", "\"ok\"", "null") parse too.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The size check keeps a body such as 1,2 from passing as a two-element list; it is returned
    // as text.
    if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1) {
        return doc.array().at(0);
    }
    return QJsonValue(QString::fromUtf8(bytes));
}

}  // namespace talvek

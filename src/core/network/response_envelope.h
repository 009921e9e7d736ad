#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace talvek {

// The service wraps most replies in {"success", "data", "message", "code"}.
// Returns the payload, or throws ApiException(message, body) when the
// envelope says the call failed. A body that is not an object comes back
// unchanged.
QJsonValue unwrapEnvelope(const QJsonValue& body);

// A reply body as JSON: any JSON text (objects, lists and scalars alike);
// an empty body is null; anything else is the body as text.
QJsonValue decodeBody(const QByteArray& bytes);

// A JSON value shown as text: texts as they are, numbers and booleans
// written out, lists and objects as compact JSON, null as an empty text.
QString envelopeText(const QJsonValue& value);

}  // namespace talvek

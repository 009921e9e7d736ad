#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace talvek {

// A real-time event's arguments as one payload object: a lone object
// argument; the first object of a lone list argument, or of several
// arguments; none otherwise.
std::optional<QJsonObject> eventPayload(const QJsonArray& args);

}  // namespace talvek

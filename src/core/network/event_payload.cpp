/*
 * Finds the payload object by looking through a single list: [[1, {a}]] yields {a}, but [[[{a}]]]
 * yields nothing, because lists inside that list are not opened.
 */
#include "core/network/event_payload.h"

namespace talvek {

namespace {

std::optional<QJsonObject> firstObject(const QJsonArray& list) {
    for (const QJsonValue v : list) {
        if (v.isObject()) return v.toObject();
    }
    return std::nullopt;
}

}  // namespace

std::optional<QJsonObject> eventPayload(const QJsonArray& args) {
    if (args.size() == 1) {
        const QJsonValue only = args.at(0);
        if (only.isObject()) return only.toObject();
        if (only.isArray()) return firstObject(only.toArray());
        return std::nullopt;
    }
    return firstObject(args);
}

}  // namespace talvek

/*
 * Translates between Engine.IO wire text and packet values. A polling body is split into parts,
 * and those that are not binary go through the same decoder as a single text packet. Handshake
 * JSON is read separately, from the text an open packet carries. Decoding reports malformed input
 * as none rather than throwing.
 */
#include "core/socket/engine_packet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvek {

std::optional<EnginePacket> decodeEnginePacket(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    const char16_t c = text.front().unicode();
    if (c < u'0' || c > u'6') return std::nullopt;
    EnginePacket p;
    // The range check above makes this cast valid: "4hi" gives type 4, Message, with data "hi".
    p.type = EnginePacket::Type(c - u'0');
    p.data = text.mid(1).toString();
    return p;
}

QString encodeEnginePacket(EnginePacket::Type type, QStringView data) {
    QString out;
    out.reserve(1 + data.size());
    out.append(QChar(u'0' + int(type)));
    out.append(data);
    return out;
}

std::optional<EngineHandshake> parseHandshake(QStringView json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    EngineHandshake h;
    h.sid = o.value(QLatin1String("sid")).toString();
    if (h.sid.isEmpty()) return std::nullopt;
    for (const QJsonValue u : o.value(QLatin1String("upgrades")).toArray()) {
        if (u.isString()) h.upgrades.append(u.toString());
    }
    // A missing, non-numeric, zero or negative value leaves the field's default in place, so
    // pingInterval 0 yields 25000.
    auto number = [&o](const char* key, qint64 fallback) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() && v.toDouble() > 0 ? qint64(v.toDouble()) : fallback;
    };
    h.pingInterval = number("pingInterval", h.pingInterval);
    h.pingTimeout = number("pingTimeout", h.pingTimeout);
    h.maxPayload = number("maxPayload", h.maxPayload);
    return h;
}

std::optional<QList<EnginePacket>> decodePollingPayload(const QByteArray& body) {
    const QString text = QString::fromUtf8(body);
    QList<EnginePacket> packets;
    // Splitting keeps empty parts, so an empty body or a trailing separator produces an empty
    // part, which the decoder refuses, and the whole body with it.
    for (QStringView part : QStringView(text).split(QChar(kRecordSeparator))) {
        // Must come before the text decoder, which accepts only the digits 0 to 6 and would reject
        // the "b".
        if (part.startsWith(u'b')) {
            const auto decoded = QByteArray::fromBase64Encoding(
                part.mid(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return std::nullopt;
            packets.append(EnginePacket::binaryData(*decoded));
            continue;
        }
        auto p = decodeEnginePacket(part);
        if (!p) return std::nullopt;
        packets.append(std::move(*p));
    }
    return packets;
}

// Packets must already carry their type digit; "4a" and "2" become "4a", 0x1E, "2". No separator
// follows the last one.
QByteArray encodePollingPayload(const QStringList& packets) {
    return packets.join(QChar(kRecordSeparator)).toUtf8();
}

}  // namespace talvek

/*
 * Translates between SocketPacket and its Socket.IO text form. Both directions keep one field
 * order: type digit, attachment count for the binary types, namespace, ack id, then JSON. Decoding
 * walks the text with a single index and recognises each optional field by its first character, so
 * its steps cannot be reordered. The payload is finally checked against the type, which lets
 * callers rely on its shape; encoding makes no such check.
 */
#include "core/socket/socket_packet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvek {

namespace {

// Takes ASCII digits only, whereas QChar::isDigit() also accepts those of other scripts.
bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// QJsonDocument parses only objects and arrays; a bare text or number (a
// CONNECT_ERROR may carry a text) is parsed inside a wrapping array.
std::optional<QJsonValue> parseJson(QStringView text) {
    QJsonParseError error{};
    // Reads the first character, so the text must not be empty; the decoder calls this only when
    // some is left.
    if (text.front() == u'{' || text.front() == u'[') {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) return std::nullopt;
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text.toUtf8()).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // The size check refuses text that is valid only because of the wrapping: "1,2" would become
    // an array of two values.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

// An undefined value stands for no data. A JSON null counts as data, so it is refused even where
// the payload may be absent.
bool validPayload(const SocketPacket& p) {
    switch (p.type) {
        case SocketPacket::Type::Connect:
            return p.data.isUndefined() || p.data.isObject();
        case SocketPacket::Type::Disconnect:
            return p.data.isUndefined();
        case SocketPacket::Type::ConnectError:
            return p.data.isObject() || p.data.isString();
        case SocketPacket::Type::Event:
        case SocketPacket::Type::BinaryEvent: {
            if (!p.data.isArray()) return false;
            const QJsonArray a = p.data.toArray();
            return !a.isEmpty() && a.at(0).isString();
        }
        case SocketPacket::Type::Ack:
        case SocketPacket::Type::BinaryAck:
            return p.data.isArray() && p.ackId.has_value();
    }
    return false;
}

}  // namespace

// For example, 51-/admin,7["a"] gives type 5, one attachment, namespace "/admin", ack id 7 and the
// data ["a"].
std::optional<SocketPacket> decodeSocketPacket(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    const char16_t t = text.front().unicode();
    if (t < u'0' || t > u'6') return std::nullopt;
    SocketPacket p;
    p.type = SocketPacket::Type(t - u'0');
    qsizetype i = 1;
    const qsizetype n = text.size();

    if (p.type == SocketPacket::Type::BinaryEvent || p.type == SocketPacket::Type::BinaryAck) {
        const qsizetype start = i;
        while (i < n && isDigit(text[i])) ++i;
        if (i == start || i >= n || text[i] != u'-') return std::nullopt;
        bool ok = false;
        p.attachments = text.mid(start, i - start).toInt(&ok);
        // Fails on a count too large for an int.
        if (!ok) return std::nullopt;
        ++i;  // '-'
    }

    if (i < n && text[i] == u'/') {
        const qsizetype start = i;
        while (i < n && text[i] != u',') ++i;
        p.nsp = text.mid(start, i - start).toString();
        // The comma may be missing when nothing follows: "1/admin" is complete.
        if (i < n) ++i;  // ','
    }

    // Digits here are always read as the id, never as a bare number payload: 212["a"] is an event
    // with ack id 12.
    if (i < n && isDigit(text[i])) {
        const qsizetype start = i;
        while (i < n && isDigit(text[i])) ++i;
        bool ok = false;
        const qint64 id = text.mid(start, i - start).toLongLong(&ok);
        if (!ok) return std::nullopt;
        p.ackId = id;
    }

    if (i < n) {
        auto data = parseJson(text.mid(i));
        if (!data) return std::nullopt;
        p.data = *data;
    }
    if (!validPayload(p)) return std::nullopt;
    return p;
}

QString encodeSocketPacket(const SocketPacket& packet) {
    QString out;
    out.append(QChar(u'0' + int(packet.type)));
    if (packet.type == SocketPacket::Type::BinaryEvent ||
        packet.type == SocketPacket::Type::BinaryAck) {
        out.append(QString::number(packet.attachments)).append(u'-');
    }
    // The default namespace is left out, so an event there starts directly with its id or data.
    if (!packet.nsp.isEmpty() && packet.nsp != u"/") out.append(packet.nsp).append(u',');
    if (packet.ackId) out.append(QString::number(*packet.ackId));
    if (packet.data.isObject()) {
        out.append(QString::fromUtf8(
            QJsonDocument(packet.data.toObject()).toJson(QJsonDocument::Compact)));
    } else if (packet.data.isArray()) {
        out.append(
            QString::fromUtf8(QJsonDocument(packet.data.toArray()).toJson(QJsonDocument::Compact)));
    } else if (!packet.data.isUndefined()) {
        // QJsonDocument writes no bare values, so "no" is written as ["no"] and loses its first
        // and last byte. This relies on the compact form, which adds no spaces or line break.
        const QByteArray wrapped =
            QJsonDocument(QJsonArray{packet.data}).toJson(QJsonDocument::Compact);
        out.append(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
    }
    return out;
}

}  // namespace talvek

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace talvek {

// One Engine.IO v4 packet: a type digit followed by its text. Binary packets
// (raw websocket frames, "b"+base64 in polling bodies) carry bytes instead.
struct EnginePacket {
    enum class Type { Open = 0, Close = 1, Ping = 2, Pong = 3, Message = 4, Upgrade = 5, Noop = 6 };

    Type type = Type::Noop;
    QString data;
    bool binary = false;
    QByteArray bytes;

    static EnginePacket text(Type t, QString d = {}) { return EnginePacket{t, std::move(d)}; }
    static EnginePacket binaryData(QByteArray b) {
        EnginePacket p{Type::Message};
        p.binary = true;
        p.bytes = std::move(b);
        return p;
    }
    bool operator==(const EnginePacket&) const = default;
};

// The open packet's handshake.
struct EngineHandshake {
    QString sid;
    QStringList upgrades;
    qint64 pingInterval = 25000;
    qint64 pingTimeout = 20000;
    qint64 maxPayload = 1000000;
};

// Decodes one text packet (a websocket text frame, or one part of a polling
// body). None when the type digit is missing or unknown.
std::optional<EnginePacket> decodeEnginePacket(QStringView text);
// The wire text of a text packet.
QString encodeEnginePacket(EnginePacket::Type type, QStringView data = {});

// Reads the JSON of an open packet. None when it is not an object with a
// non-empty "sid"; missing numbers keep the server defaults.
std::optional<EngineHandshake> parseHandshake(QStringView json);

// A polling body: decoded as UTF-8 as a whole, then split on the record
// separator 0x1E (which never occurs inside a multi-byte sequence and which
// JSON escapes). "b"+base64 parts are binary packets. None when any part is
// malformed.
std::optional<QList<EnginePacket>> decodePollingPayload(const QByteArray& body);
// Joins encoded text packets with 0x1E into one UTF-8 body.
QByteArray encodePollingPayload(const QStringList& packets);

// The separator of packets in a polling body.
inline constexpr char16_t kRecordSeparator = 0x1E;

}  // namespace talvek

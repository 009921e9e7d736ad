#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

namespace talvek {

// One Socket.IO v5 packet, carried inside an Engine.IO message:
// <type>[<attachments>-][<namespace>,][<ack id>][JSON]
struct SocketPacket {
    enum class Type {
        Connect = 0,
        Disconnect = 1,
        Event = 2,
        Ack = 3,
        ConnectError = 4,
        BinaryEvent = 5,
        BinaryAck = 6,
    };

    Type type = Type::Event;
    QString nsp = QStringLiteral("/");
    int attachments = 0;
    std::optional<qint64> ackId;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);  // Undefined: no payload

    bool operator==(const SocketPacket&) const = default;
};

// Decodes and validates a packet (the payload must suit its type: an object
// or nothing for CONNECT, nothing for DISCONNECT, a list starting with the
// event name for EVENT, an object or text for CONNECT_ERROR). None when
// malformed.
std::optional<SocketPacket> decodeSocketPacket(QStringView text);
// The wire text of a packet (the namespace is left out when it is "/").
QString encodeSocketPacket(const SocketPacket& packet);

}  // namespace talvek

/*
 * Checks the two text codecs of the real-time link: the outer engine packet, and the socket packet
 * carried inside a message one. All but one of the checks are table driven: a slot ending in _data
 * fills rows, and the slot of the same name runs once per row, reading columns by name with
 * QFETCH. Rejected input is checked by its empty optional alone, and the row ends there. Accepted
 * packets are compared field by field and then encoded again, to show that both directions agree.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/socket/engine_packet.h"
#include "core/socket/socket_packet.h"

using namespace talvek;

// Test columns pass through Qt's metatype system, so the enums are registered before the tables
// use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(EnginePacket::Type)
Q_DECLARE_METATYPE(SocketPacket::Type)

namespace {

// Turns a value into text so that a failed comparison prints readable JSON. QJsonObject keeps its
// keys sorted, so expected objects must list them in that order: deviceType before token, however
// the input had them.
QString json(const QJsonValue& v) {
    if (v.isUndefined()) return QStringLiteral("<none>");
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // A QJsonDocument root must be an object or an array, so a bare value is wrapped in a list:
    // the string "x" comes out as ["x"].
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// The record separator that stands between packets in a polling body.
QByteArray rs() {
    return QByteArray(1, char(0x1E));
}

}  // namespace

class SocketPacketTest : public QObject {
    Q_OBJECT
private slots:
    void enginePacketDecodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<EnginePacket::Type>("type");
        QTest::addColumn<QString>("data");
        const QString open = QStringLiteral(
            R"({"sid":"RhnyykUi_hnorqwGAAAA","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
        QTest::newRow("open") << "0" + open << true << EnginePacket::Type::Open << open;
        QTest::newRow("close") << "1" << true << EnginePacket::Type::Close << "";
        QTest::newRow("ping") << "2" << true << EnginePacket::Type::Ping << "";
        QTest::newRow("ping probe") << "2probe" << true << EnginePacket::Type::Ping << "probe";
        QTest::newRow("pong") << "3" << true << EnginePacket::Type::Pong << "";
        // One digit is taken as the engine type, here 4, and the rest is left untouched: the 2
        // that starts the data is the type of the inner socket packet.
        QTest::newRow("message") << "42[\"a\"]" << true << EnginePacket::Type::Message
                                 << "2[\"a\"]";
        QTest::newRow("upgrade") << "5" << true << EnginePacket::Type::Upgrade << "";
        QTest::newRow("noop") << "6" << true << EnginePacket::Type::Noop << "";
        // Rows marked invalid still have to fill each column, but their type and data are never
        // compared.
        QTest::newRow("empty") << "" << false << EnginePacket::Type::Noop << "";
        QTest::newRow("unknown digit") << "7" << false << EnginePacket::Type::Noop << "";
        QTest::newRow("letter") << "x1" << false << EnginePacket::Type::Noop << "";
    }
    void enginePacketDecodes() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto p = decodeEnginePacket(text);
        QCOMPARE(p.has_value(), valid);
        // The optional is empty here, so reading through p below would be undefined behaviour.
        if (!valid) return;
        QFETCH(EnginePacket::Type, type);
        QFETCH(QString, data);
        QCOMPARE(p->type, type);
        QCOMPARE(p->data, data);
        QVERIFY(!p->binary);
        // Encoding must give back the exact input, so type and data together lose nothing.
        QCOMPARE(encodeEnginePacket(p->type, p->data), text);
    }

    void handshakeIsRead_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QStringList>("upgrades");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<qint64>("maxPayload");
        QTest::newRow("websocket")
            << R"({"sid":"abc","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":4096})"
            << true << "abc" << QStringList{} << qint64(300) << qint64(200) << qint64(4096);
        QTest::newRow("polling offers upgrade")
            << R"({"sid":"abc","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})"
            << true << "abc" << QStringList{"websocket"} << qint64(25000) << qint64(20000)
            << qint64(1000000);
        // Each number has its own default, while the sid has none: the next row lacks it and is
        // refused although its numbers could be filled in.
        QTest::newRow("defaults for missing numbers")
            << R"({"sid":"abc"})" << true << "abc" << QStringList{} << qint64(25000)
            << qint64(20000) << qint64(1000000);
        QTest::newRow("no sid") << R"({"pingInterval":1})" << false << "" << QStringList{}
                                << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("not an object")
            << R"(["abc"])" << false << "" << QStringList{} << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("not json") << "sid=abc" << false << "" << QStringList{} << qint64(0)
                                  << qint64(0) << qint64(0);
    }
    void handshakeIsRead() {
        // This local hides the json() helper for the rest of the function.
        QFETCH(QString, json);
        QFETCH(bool, valid);
        const auto h = parseHandshake(json);
        QCOMPARE(h.has_value(), valid);
        if (!valid) return;
        QFETCH(QString, sid);
        QFETCH(QStringList, upgrades);
        QFETCH(qint64, interval);
        QFETCH(qint64, timeout);
        QFETCH(qint64, maxPayload);
        QCOMPARE(h->sid, sid);
        QCOMPARE(h->upgrades, upgrades);
        QCOMPARE(h->pingInterval, interval);
        QCOMPARE(h->pingTimeout, timeout);
        QCOMPARE(h->maxPayload, maxPayload);
    }

    void pollingBodySplits_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("packets");  // "b:" + hex for binary
        QTest::newRow("one packet")
            << QByteArray("0{\"sid\":\"s\"}") << true << QStringList{"0{\"sid\":\"s\"}"};
        // Multi-byte UTF-8 next to the separator must survive: the body is
        // decoded as a whole, then split.
        QTest::newRow("utf-8 around separators")
            << QByteArray("2") + rs() +
                   QByteArray(
                       "42[\"new_message\",{\"content\":\"h\xC3\xA9llo \xE2\x82\xAC "
                       "\xF0\x9F\x98\x80\"}]") +
                   rs() + "6"
            << true
            << QStringList{
                   "2", QString::fromUtf8("42[\"new_message\",{\"content\":\"héllo € 😀\"}]"), "6"};
        // The separator is written here as the six characters of a JSON escape, not as the byte
        // 0x1E, so the body stays one packet.
        QTest::newRow("escaped separator inside json stays")
            << QByteArray("42[\"x\",\"a\\u001eb\"]") << true
            << QStringList{"42[\"x\",\"a\\u001eb\"]"};
        // A part that starts with b holds base64: AQID decodes to the bytes 01 02 03, listed here
        // as b:010203. The text packet before it announces one attachment.
        QTest::newRow("binary") << QByteArray("451-[\"f\",{\"_placeholder\":true,\"num\":0}]") +
                                       rs() + "bAQID"
                                << true
                                << QStringList{"451-[\"f\",{\"_placeholder\":true,\"num\":0}]",
                                               "b:010203"};
        QTest::newRow("bad base64") << QByteArray("b@@@") << false << QStringList{};
        // Two separators in a row leave an empty part between them. One bad part rejects the whole
        // body, even though the packets 2 and 3 around it are fine.
        QTest::newRow("empty part")
            << QByteArray("2") + rs() + rs() + "3" << false << QStringList{};
        QTest::newRow("unknown type") << QByteArray("9") << false << QStringList{};
    }
    void pollingBodySplits() {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(QStringList, packets);
        const auto decoded = decodePollingPayload(body);
        QCOMPARE(decoded.has_value(), valid);
        if (!valid) return;
        QStringList got;
        for (const EnginePacket& p : *decoded) {
            // Binary packets are shown as hex behind "b:", so both kinds fit one list of strings
            // and their order is checked too.
            got << (p.binary ? "b:" + QString::fromLatin1(p.bytes.toHex())
                             : encodeEnginePacket(p.type, p.data));
        }
        QCOMPARE(got, packets);
    }

    void pollingBodyIsUtf8JoinedBySeparator() {
        // The strings passed in are already encoded engine packets, so the function has just to
        // join them and convert to UTF-8: é must leave as the two bytes C3 A9.
        const QByteArray body = encodePollingPayload(
            {QStringLiteral("3"),
             QString::fromUtf8("42[\"message_received\",{\"messageId\":\"é\"}]")});
        QCOMPARE(body,
                 QByteArray("3") + rs() + "42[\"message_received\",{\"messageId\":\"\xC3\xA9\"}]");
    }

    void socketPacketDecodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<SocketPacket::Type>("type");
        QTest::addColumn<QString>("nsp");
        QTest::addColumn<qint64>("ackId");  // -1: none
        QTest::addColumn<int>("attachments");
        QTest::addColumn<QString>("data");
        using T = SocketPacket::Type;
        // Adds an accepted row. Typed parameters make plain literals such as -1 match the qint64
        // column, which a streamed int would not.
        auto ok = [](const char* name, const QString& text, T type, const QString& nsp, qint64 ack,
                     int attachments, const QString& data) {
            QTest::newRow(name) << text << true << type << nsp << ack << attachments << data;
        };
        // Adds a row that must be refused; the values after false merely fill the columns.
        auto bad = [](const char* name, const QString& text) {
            QTest::newRow(name) << text << false << T::Event << "" << qint64(-1) << 0 << "";
        };
        ok("connect", "0", T::Connect, "/", -1, 0, "<none>");
        ok("connect with auth", R"(0{"token":"jwt","deviceType":"pc"})", T::Connect, "/", -1, 0,
           R"({"deviceType":"pc","token":"jwt"})");
        ok("connect answer", R"(0{"sid":"vNop-zdyd4-wZpw4AAAA"})", T::Connect, "/", -1, 0,
           R"({"sid":"vNop-zdyd4-wZpw4AAAA"})");
        ok("connect other namespace", R"(0/admin,{"sid":"x"})", T::Connect, "/admin", -1, 0,
           R"({"sid":"x"})");
        ok("disconnect", "1", T::Disconnect, "/", -1, 0, "<none>");
        ok("disconnect namespace", "1/admin,", T::Disconnect, "/admin", -1, 0, "<none>");
        ok("event", R"(2["heartbeat_ack",{}])", T::Event, "/", -1, 0, R"(["heartbeat_ack",{}])");
        // After the type digit 2, the digits up to the bracket are the ack id, so 212[ reads as
        // type 2 with id 12, not as type 21.
        ok("event with ack id", R"(212["new_message",{"id":"1"}])", T::Event, "/", 12, 0,
           R"(["new_message",{"id":"1"}])");
        // A namespace starts with a slash and ends at the comma; the ack id follows it, so this is
        // /chat with id 7.
        ok("event namespace and ack id", R"(2/chat,7["x",1,"two"])", T::Event, "/chat", 7, 0,
           R"(["x",1,"two"])");
        ok("event utf-8", QString::fromUtf8(R"(2["new_message",{"content":"héllo € 😀"}])"),
           T::Event, "/", -1, 0, QString::fromUtf8(R"(["new_message",{"content":"héllo € 😀"}])"));
        ok("ack", "35[]", T::Ack, "/", 5, 0, "[]");
        ok("connect error object", R"(4{"message":"invalid token"})", T::ConnectError, "/", -1, 0,
           R"({"message":"invalid token"})");
        // The payload is a bare JSON string. The brackets in the expected text come from json(),
        // not from the packet.
        ok("connect error text", R"(4"invalid token")", T::ConnectError, "/", -1, 0,
           R"(["invalid token"])");
        ok("binary event", R"(51-["file",{"_placeholder":true,"num":0}])", T::BinaryEvent, "/", -1,
           1, R"(["file",{"_placeholder":true,"num":0}])");
        // The order with all parts present is type 6, attachment count 2 and a dash, namespace /x
        // and a comma, ack id 9, then the payload.
        ok("binary ack", R"(62-/x,9[{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])",
           T::BinaryAck, "/x", 9, 2,
           R"([{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])");
        bad("empty", "");
        bad("unknown type", "9");
        // This row and the next three fix the rule for events: the payload must be a list whose
        // first item is a string, the event name.
        bad("event without payload", "2");
        bad("event with object", "2{}");
        bad("event without name", "2[]");
        bad("event with numeric name", "2[1]");
        bad("disconnect with payload", "1{}");
        bad("connect with list", "0[1]");
        bad("binary without count", R"(5["x"])");
        bad("truncated json", R"(2["x")");
        // An ack answers a particular event, so its id is required, unlike the optional id of an
        // event.
        bad("ack without id", "3[]");
        bad("connect error without payload", "4");
    }
    void socketPacketDecodes() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto p = decodeSocketPacket(text);
        QCOMPARE(p.has_value(), valid);
        if (!valid) return;
        QFETCH(SocketPacket::Type, type);
        QFETCH(QString, nsp);
        QFETCH(qint64, ackId);
        QFETCH(int, attachments);
        QFETCH(QString, data);
        QCOMPARE(p->type, type);
        QCOMPARE(p->nsp, nsp);
        // The table writes a missing id as -1, so the empty optional is mapped to the same value.
        QCOMPARE(p->ackId.value_or(-1), ackId);
        QCOMPARE(p->attachments, attachments);
        QCOMPARE(json(p->data), data);
        // What we encode decodes to the same packet.
        QCOMPARE(decodeSocketPacket(encodeSocketPacket(*p)), p);
    }

    // The encoder runs while the table is being filled, and its output goes into the second
    // column; the test slot then just compares two strings.
    void socketPacketEncodes_data() {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("decodedAgain");
        SocketPacket connect{SocketPacket::Type::Connect};
        connect.data = QJsonObject{{"token", "jwt"}, {"deviceType", "pc"}};
        SocketPacket heartbeat{SocketPacket::Type::Event};
        // The cast selects the 64-bit integer constructor of QJsonValue; the number is too large
        // for an int.
        heartbeat.data = QJsonArray{"heartbeat", QJsonObject{{"t", qint64(1765790000000)}}};
        SocketPacket namespaced{SocketPacket::Type::Event};
        namespaced.nsp = "/chat";
        namespaced.ackId = 3;
        namespaced.data = QJsonArray{"a"};
        // No data is set, so nothing may follow the type digit: the expected text is a bare 1. The
        // default namespace is left out as well.
        SocketPacket bye{SocketPacket::Type::Disconnect};
        SocketPacket text{SocketPacket::Type::Event};
        text.data =
            QJsonArray{"message_received", QJsonObject{{"messageId", QString::fromUtf8("é€")}}};
        QTest::newRow("connect") << R"(0{"deviceType":"pc","token":"jwt"})"
                                 << encodeSocketPacket(connect);
        // Milliseconds since the epoch stay an integer on the wire.
        QTest::newRow("heartbeat")
            << R"(2["heartbeat",{"t":1765790000000}])" << encodeSocketPacket(heartbeat);
        QTest::newRow("namespace and ack id")
            << R"(2/chat,3["a"])" << encodeSocketPacket(namespaced);
        QTest::newRow("disconnect") << "1" << encodeSocketPacket(bye);
        QTest::newRow("utf-8 text")
            << QString::fromUtf8(R"(2["message_received",{"messageId":"é€"}])")
            << encodeSocketPacket(text);
    }
    void socketPacketEncodes() {
        QFETCH(QString, expected);
        QFETCH(QString, decodedAgain);
        QCOMPARE(decodedAgain, expected);
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The class is declared in a .cpp file, so
// its moc output has to be included below it.
QTEST_GUILESS_MAIN(SocketPacketTest)
#include "socket_packet_test.moc"

/*
 * Runs SocketIoConnection with no network and, through a manual clock, no real waiting. Fixture
 * supplies a factory that returns ScriptedTransport objects, so a test feeds in raw packets, reads
 * back what was sent and compares the signals collected as text in one log. A session begins with
 * connectToServer(), a delivery of posted events, the open packet and then the reply to the join;
 * join() does all of this for tests that start from a live session. Deadlines are then reached by
 * advancing the clock to the exact millisecond.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "core/async/manual_clock.h"
#include "core/socket/socket_io_connection.h"

using namespace talvek;

namespace {

// A transport the test speaks for: it records what the connection sends and
// hands it whatever packets the test chooses.
class ScriptedTransport final : public EngineTransport {
public:
    explicit ScriptedTransport(Kind kind) : _kind(kind) {}
    Kind kind() const override { return _kind; }
    void open() override { opened = true; }
    void setSessionId(const QString& s) override { sid = s; }
    void setMaxPayload(qint64 bytes) override { maxPayload = bytes; }
    // Appends to one flat list, so tests see the order of packets but not how they were grouped
    // into calls.
    void send(const QStringList& packets) override { sent += packets; }
    // Emits finished() from inside the call, so the connection must cope with the signal arriving
    // before close() returns.
    void close() override {
        closed = true;
        emit finished();
    }

    void receive(const QString& packet) { emit packetReceived(packet); }
    void receiveBinary(const QByteArray& data) { emit binaryReceived(data); }
    // The fixed detail text reappears after the reason in connect errors, as "transport error:
    // scripted", but not in disconnect reasons.
    void fail(const QString& reason) { emit failed(reason, QStringLiteral("scripted")); }

    bool opened = false;
    bool closed = false;
    QString sid;
    qint64 maxPayload = 0;
    QStringList sent;

private:
    Kind _kind;
};

// Time passes without timers running, as while the machine sleeps.
class SleepyClock final : public Clock {
public:
    QDateTime now() const override { return inner.now().addMSecs(_slept); }
    qint64 monotonicMs() const override { return inner.monotonicMs() + _slept; }
    // Timers belong to the inner clock and count only time advanced there. After suspend(10'000)
    // both time readings are 10 s later, yet no callback has run.
    Timer singleShot(qint64 ms, QObject* c, std::function<void()> fn) override {
        return inner.singleShot(ms, c, std::move(fn));
    }
    Timer periodic(qint64 ms, QObject* c, std::function<void()> fn) override {
        return inner.periodic(ms, c, std::move(fn));
    }
    void suspend(qint64 ms) { _slept += ms; }
    ManualClock inner;

private:
    qint64 _slept = 0;
};

// The leading 0 marks the engine's open packet. Its numbers drive the tests below: the ping
// deadline is 300 + 200 = 500 ms after the open or the latest ping, and a packet may hold at most
// 200 bytes.
const QString kOpen = QStringLiteral(
    R"(0{"sid":"engine-1","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":200})");

// The lambdas capture this, so a fixture has to stay where it was built; its QObject member
// already rules out copying and moving.
struct Fixture {
    explicit Fixture(Clock& clock, SocketOptions options = defaults()) {
        connection = std::make_unique<SocketIoConnection>(
            options, clock,
            [this](EngineTransport::Kind kind, const TransportRequest& request, Clock&) {
                requests.append(request);
                auto t = std::make_unique<ScriptedTransport>(kind);
                // Keeps an observing pointer while ownership passes to the connection through the
                // returned unique_ptr.
                transports.append(t.get());
                return t;
            },
            &owner);
        QObject::connect(connection.get(), &SocketConnection::connected,
                         [this](const QString& sid) { log << "connected " + sid; });
        QObject::connect(connection.get(), &SocketConnection::disconnected,
                         [this](const QString& reason) { log << "disconnected " + reason; });
        QObject::connect(connection.get(), &SocketConnection::connectError,
                         [this](const QString& message) { log << "connect_error " + message; });
        QObject::connect(connection.get(), &SocketConnection::errorOccurred,
                         [this](const QString& message) { log << "error " + message; });
        QObject::connect(
            connection.get(), &SocketConnection::eventReceived,
            [this](const QString& name, const QJsonArray& args) {
                log << "event " + name + " " +
                           QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
            });
    }

    static SocketOptions defaults() {
        SocketOptions o;
        // Nothing connects to this address, because the scripted transports never open a socket.
        o.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        o.auth = QJsonObject{{"token", "jwt"}, {"deviceType", "pc"}};
        o.headers = {{"Authorization", "Bearer jwt"}};
        return o;
    }

    // The newest transport, which after a fallback is the polling one. It is null until the posted
    // opening has run, and also once the connection has deleted that transport.
    ScriptedTransport* transport() const {
        return transports.isEmpty() ? nullptr : transports.last();
    }

    // Opens and joins: the state every session test starts from.
    void join() {
        connection->connectToServer();
        // connectToServer() only queues the opening. Without this call no transport exists yet and
        // the next line would use a null pointer.
        QCoreApplication::sendPostedEvents();
        transport()->receive(kOpen);
        transport()->receive(QStringLiteral(R"(40{"sid":"socket-1"})"));
        // Drops the traces of the handshake, so tests compare only what happens after joining.
        log.clear();
        transport()->sent.clear();
    }

    QObject owner;
    // QPointer turns null when the connection deletes a transport, so an old entry never dangles.
    QList<QPointer<ScriptedTransport>> transports;
    QList<TransportRequest> requests;
    // Declared after owner and so destroyed before it. The connection leaves its parent's child
    // list first and is not deleted twice.
    std::unique_ptr<SocketIoConnection> connection;
    QStringList log;
};

}  // namespace

class SocketIoConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void joinsWithAuthAndHeadersThenAnswersPings() {
        ManualClock clock;
        Fixture f(clock);
        f.connection->connectToServer();
        QVERIFY(f.transports.isEmpty());  // nothing from inside connectToServer()
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.transports.size(), 1);
        QCOMPARE(f.transport()->kind(), EngineTransport::Kind::WebSocket);
        QVERIFY(f.transport()->opened);
        QCOMPARE(f.requests.first().headers,
                 (QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Bearer jwt"}}));

        // Waits while joining, goes out once joined.
        f.connection->emitEvent("heartbeat", QJsonArray{QJsonObject{{"t", 1}}});
        f.transport()->receive(kOpen);
        QCOMPARE(f.transport()->sid, QStringLiteral("engine-1"));
        QCOMPARE(f.transport()->maxPayload, 200);
        // The heartbeat emitted earlier is not here yet; the join request is the only packet sent.
        // Its keys are in alphabetical order because QJsonObject sorts them.
        QCOMPARE(f.transport()->sent, QStringList{R"(40{"deviceType":"pc","token":"jwt"})"});
        QVERIFY(!f.connection->isConnected());

        f.transport()->receive(R"(40{"sid":"socket-1"})");
        QVERIFY(f.connection->isConnected());
        QCOMPARE(f.connection->id(), QStringLiteral("socket-1"));
        QCOMPARE(f.log, QStringList{"connected socket-1"});
        // The waiting heartbeat goes out as soon as the join is confirmed. The 4 marks a message
        // and the 2 an event.
        QCOMPARE(f.transport()->sent.last(), QStringLiteral(R"(42["heartbeat",{"t":1}])"));

        f.transport()->sent.clear();
        clock.advance(250);
        f.transport()->receive("2");
        QCOMPARE(f.transport()->sent, QStringList{"3"});
        // We never ping: nothing but the pong went out over a long quiet spell.
        for (int i = 0; i < 10; ++i) {
            clock.advance(250);
            f.transport()->receive("2");
        }
        // One pong for the first ping and ten for the loop. The loop spans 2500 ms, five times the
        // 500 ms deadline, so the session lives only because each ping moves it.
        QCOMPARE(f.transport()->sent, QStringList(11, "3"));
        QVERIFY(f.connection->isConnected());
    }

    void pingDeadlineMovesOnlyOnPings() {
        ManualClock clock;
        Fixture f(clock);
        f.join();  // deadline: interval 300 + timeout 200 after the open
        clock.advance(400);
        f.transport()->receive("2");  // deadline now 900
        clock.advance(200);
        f.connection->emitEvent("heartbeat", {});             // sending does not move it
        f.transport()->receive(R"(42["heartbeat_ack",{}])");  // nor does receiving
        // Time is now 400 + 200 + 299 = 899 ms, one short of the deadline at 900. Had sending or
        // receiving moved it, the session would outlive the next step.
        clock.advance(299);
        QVERIFY(f.connection->isConnected());
        clock.advance(1);
        QCOMPARE(f.log.last(), QStringLiteral("disconnected ping timeout"));
        QVERIFY(f.transport()->closed);
        QVERIFY(!f.connection->isConnected());
        // A dead session sends nothing and reports nothing more.
        f.connection->emitEvent("heartbeat", {});
        f.connection->close();
        // The two entries are the heartbeat_ack event and the single disconnect; close() on the
        // ended session adds none.
        QCOMPARE(f.log.count(), 2);
    }

    void deadlineIsCheckedBeforeSendingAfterSleep() {
        SleepyClock clock;
        Fixture f(clock);
        f.join();
        clock.suspend(10'000);  // the ping timer did not run meanwhile
        f.connection->emitEvent("message_received", QJsonArray{QJsonObject{{"messageId", "1"}}});
        // The time check has to come before the write. Trusting the timer alone would hand the
        // packet to a link that is already dead.
        QVERIFY(f.transport()->sent.isEmpty());
        QCOMPARE(f.log, QStringList{"disconnected ping timeout"});
    }

    void oversizedPacketsAreDroppedAndReported() {
        ManualClock clock;
        Fixture f(clock);
        f.join();  // maxPayload 200
        // 300 two-byte characters take 600 bytes before the packet's own framing is added, three
        // times the limit.
        f.connection->emitEvent("message_received",
                                QJsonArray{QJsonObject{{"messageId", QString(300, u'é')}}});
        QVERIFY(f.transport()->sent.isEmpty());
        QCOMPARE(f.log.size(), 1);
        QVERIFY(f.log.first().startsWith("error packet \"message_received\""));
        // The limit counts bytes, not characters: 100 two-byte characters are too many.
        f.connection->emitEvent("x", QJsonArray{QString(100, u'é')});
        // The packet has 110 characters, which is under 200, but takes 210 bytes: 200 for the text
        // and 10 for the framing around it.
        QVERIFY(f.transport()->sent.isEmpty());
        QVERIFY(f.connection->isConnected());
        f.connection->emitEvent("heartbeat", QJsonArray{QJsonObject{{"t", 5}}});
        // The earlier packets were dropped, not queued, so only this one goes out.
        QCOMPARE(f.transport()->sent, QStringList{R"(42["heartbeat",{"t":5}])"});
    }

    // The action is a small script: "receive " is followed by a raw packet, "fail " by a transport
    // failure reason, and the rest calls close(). Only our own close sends a packet, the "41" that
    // leaves the namespace.
    void endings_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("lastSent");
        QTest::newRow("service disconnects") << "receive 41"
                                             << "io server disconnect" << QStringList{};
        QTest::newRow("close packet") << "receive 1"
                                      << "transport close" << QStringList{};
        QTest::newRow("transport closed") << "fail transport close"
                                          << "transport close" << QStringList{};
        QTest::newRow("transport error") << "fail transport error"
                                         << "transport error" << QStringList{};
        QTest::newRow("malformed packet") << "receive 4garbage"
                                          << "transport error" << QStringList{};
        QTest::newRow("unknown packet") << "receive 9"
                                        << "transport error" << QStringList{};
        QTest::newRow("our close") << "close"
                                   << "io client disconnect" << QStringList{"41"};
    }
    void endings() {
        QFETCH(QString, action);
        QFETCH(QString, reason);
        QFETCH(QStringList, lastSent);
        ManualClock clock;
        Fixture f(clock);
        f.join();
        ScriptedTransport* t = f.transport();
        if (action.startsWith("receive ")) {
            t->receive(action.mid(8));
        } else if (action.startsWith("fail ")) {
            t->fail(action.mid(5));
        } else {
            f.connection->close();
        }
        QCOMPARE(f.log, QStringList{"disconnected " + reason});
        QCOMPARE(t->sent, lastSent);
        QVERIFY(!f.connection->isConnected());
        // A transport that failed has already ended by itself, so closing it is not required in
        // those rows.
        QVERIFY(t->closed || action.startsWith("fail "));
        // Once: nothing after the end.
        clock.advance(60'000);
        // A minute is past both the 500 ms ping deadline and the 20 s connect timeout, so a timer
        // left running would have added a second entry.
        QCOMPARE(f.log.size(), 1);
    }

    void connectErrorLeavesTheEngineSessionOpen() {
        ManualClock clock;
        Fixture f(clock);
        f.connection->connectToServer();
        QCoreApplication::sendPostedEvents();
        f.transport()->receive(kOpen);
        f.transport()->receive(R"(44{"message":"invalid token","data":{"code":"TOKEN_INVALID"}})");
        QCOMPARE(f.log, QStringList{"connect_error invalid token"});
        // The refusal concerns the namespace join, not the engine session beneath it, so the
        // transport remains open and isConnected() stays false.
        QVERIFY(!f.transport()->closed);
        QVERIFY(!f.connection->isConnected());
        // Pings are still answered; the session ends at the connect timeout
        // without a second report.
        f.transport()->receive("2");
        QCOMPARE(f.transport()->sent.last(), QStringLiteral("3"));
        clock.advance(20'000);
        QVERIFY(f.transport()->closed);
        QCOMPARE(f.log.size(), 1);
    }

    void fallsBackToPollingWhenNoWebsocketOpens() {
        ManualClock clock;
        Fixture f(clock);
        f.connection->connectToServer();
        QCoreApplication::sendPostedEvents();
        ScriptedTransport* ws = f.transport();
        // Fails before an open packet has arrived. That is what allows another transport; the same
        // failure after joining ends the session instead.
        ws->fail("transport error");
        QCOMPARE(f.transports.size(), 2);
        QVERIFY(ws->closed);
        QCOMPARE(f.transport()->kind(), EngineTransport::Kind::Polling);
        QVERIFY(f.transport()->opened);
        // The failed first attempt stays silent, because the connection as a whole may still
        // succeed.
        QVERIFY(f.log.isEmpty());
        f.transport()->receive(kOpen);
        f.transport()->receive(R"(40{"sid":"socket-2"})");
        QCOMPARE(f.log, QStringList{"connected socket-2"});
        QCOMPARE(f.connection->transportKind(), EngineTransport::Kind::Polling);
    }

    void reportsOneConnectErrorWhenNoTransportOpens() {
        ManualClock clock;
        Fixture f(clock);
        f.connection->connectToServer();
        QCoreApplication::sendPostedEvents();
        f.transport()->fail("transport error");
        // transport() now gives the polling attempt, so this second call fails a different object
        // and leaves nothing else to try.
        f.transport()->fail("transport error");
        QCOMPARE(f.transports.size(), 2);
        QCOMPARE(f.log, QStringList{"connect_error transport error: scripted"});
        clock.advance(30'000);
        QCOMPARE(f.log.size(), 1);
    }

    void connectTimesOutWhenNothingAnswers() {
        ManualClock clock;
        Fixture f(clock);
        f.connection->connectToServer();
        QCoreApplication::sendPostedEvents();
        // One millisecond short of the 20 s limit nothing is reported; the next step reaches it
        // exactly.
        clock.advance(19'999);
        QVERIFY(f.log.isEmpty());
        clock.advance(1);
        QCOMPARE(f.log.size(), 1);
        QVERIFY(f.log.first().startsWith("connect_error timeout"));
        QVERIFY(f.transport()->closed);
    }

    void closingBeforeJoiningReportsNothing() {
        ManualClock clock;
        Fixture f(clock);
        f.connection->connectToServer();
        QCoreApplication::sendPostedEvents();
        f.transport()->receive(kOpen);
        f.connection->close();
        QVERIFY(f.transport()->closed);
        QCOMPARE(f.transport()->sent.size(), 1);  // the CONNECT only, no "41"
        QVERIFY(f.log.isEmpty());
    }

    void incomingEvents_data() {
        QTest::addColumn<QStringList>("frames");  // "bin:" + hex for an attachment
        QTest::addColumn<QStringList>("log");
        QTest::newRow("event") << QStringList{R"(42["new_message",{"id":"1","content":"héllo €"}])"}
                               << QStringList{
                                      R"(event new_message [{"content":"héllo €","id":"1"}])"};
        // In "4217" the 4 is a message, the 2 an event and 17 the acknowledgement id, which must
        // not end up in the name or arguments.
        QTest::newRow("event with ack id") << QStringList{R"(4217["new_message",{"id":"1"}])"}
                                           << QStringList{R"(event new_message [{"id":"1"}])"};
        QTest::newRow("several arguments")
            << QStringList{R"(42["x",1,"two",null])"} << QStringList{R"(event x [1,"two",null])"};
        // This connection joined the default namespace, so an event for /admin is ignored without
        // ending the session.
        QTest::newRow("other namespace") << QStringList{R"(42/admin,["x"])"} << QStringList{};
        // "451-" announces a binary event with one attachment, so nothing is reported until that
        // frame arrives. Its bytes then replace the placeholder as Base64: 01 02 03 becomes
        // "AQID".
        QTest::newRow("binary attachment")
            << QStringList{R"(451-["file",{"name":"a","data":{"_placeholder":true,"num":0}}])",
                           "bin:010203"}
            << QStringList{R"(event file [{"data":"AQID","name":"a"}])"};
        QTest::newRow("ack we never asked for") << QStringList{R"(435[])"} << QStringList{};
        QTest::newRow("noop and pong") << QStringList{"6", "3"} << QStringList{};
    }
    void incomingEvents() {
        QFETCH(QStringList, frames);
        QFETCH(QStringList, log);
        ManualClock clock;
        Fixture f(clock);
        f.join();
        for (const QString& frame : frames) {
            if (frame.startsWith("bin:")) {
                f.transport()->receiveBinary(QByteArray::fromHex(frame.mid(4).toLatin1()));
            } else {
                f.transport()->receive(frame);
            }
        }
        // Comparing the complete log also catches extra reports. The rows with an empty list show
        // that such frames are ignored, not treated as errors.
        QCOMPARE(f.log, log);
        QVERIFY(f.connection->isConnected());
    }

    void engineUrlsFollowTheProtocol() {
        TransportRequest r{QUrl("https://chat.example.com"), "/socket.io", {}};
        // https becomes wss for WebSocket, while polling keeps it. The empty session id of a first
        // request leaves sid out of the query.
        QCOMPARE(engineUrl(r, EngineTransport::Kind::WebSocket, {}).toString(),
                 QStringLiteral("wss://chat.example.com/socket.io/?EIO=4&transport=websocket"));
        QCOMPARE(engineUrl(r, EngineTransport::Kind::Polling, "abc", "n1").toString(),
                 QStringLiteral(
                     "https://chat.example.com/socket.io/?EIO=4&transport=polling&t=n1&sid=abc"));
        TransportRequest local{QUrl("http://127.0.0.1:8787"), "/socket.io", {}};
        QCOMPARE(engineUrl(local, EngineTransport::Kind::WebSocket, {}).toString(),
                 QStringLiteral("ws://127.0.0.1:8787/socket.io/?EIO=4&transport=websocket"));
    }
};

QTEST_GUILESS_MAIN(SocketIoConnectionTest)
#include "socket_io_connection_test.moc"

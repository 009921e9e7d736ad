/*
 * Puts a TCP proxy between SocketService and the service, breaks the traffic in several ways and
 * checks that the link reports the loss, gives its reason and comes back. The restart test
 * connects directly and stops the service itself; the size-limit test starts a service of its own
 * with a small payload limit. The main service and one account are shared by the tests, while the
 * proxy is replaced for each test and each data row.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include "core/async/system_clock.h"
#include "core/socket/socket_io_connection.h"
#include "core/socket/socket_service.h"
#include "link_recorder.h"
#include "socket_log_capture.h"
#include "support/reference_service.h"
#include "support/tcp_proxy.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;
using talvek::test::TcpProxy;

// Real failures between the link and the real service, on the real clock.
// The service pings every 400 ms and waits 400 ms for the answer, so a dead
// link is noticed within a second; reconnecting takes the 2 s back-off.
class SocketFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        QVERIFY2(_service.start(), qPrintable(_service.errorString()));
        _ann = _service.createUser("faults_ann");
        QVERIFY(_ann.valid());
    }

    // Qt Test runs this before every data row, so the proxy's connection counts start from zero
    // each time and the exact counts below hold.
    void init() {
        _proxy = std::make_unique<TcpProxy>();
        QVERIFY(_proxy->listen(_service.port()));
    }
    void cleanup() { _proxy.reset(); }

    void brokenLinksAreNoticedAndRebuilt_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("reset") << "reset"
                               << "transport close";
        QTest::newRow("polite close") << "close"
                                      << "transport close";
        QTest::newRow("stall") << "stall"
                               << "ping timeout";
    }
    void brokenLinksAreNoticedAndRebuilt() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        SocketLogCapture log;
        SocketService link(_clock, _proxy->url());
        LinkRecorder r(link);
        const QString token = _ann.accessToken;
        link.configure({}, [token] { return token; });
        link.start(token);
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 1; }, 10000));
        // Exactly one connection, so the fault that follows hits the link itself and not a spare.
        QCOMPARE(_proxy->connectionCount(), 1);

        if (fault == "reset") _proxy->resetAll();
        if (fault == "close") _proxy->closeAll();
        if (fault == "stall") _proxy->stallAll();  // no byte moves, nothing closes
        // A stall is the slowest case: up to 400 ms until the next ping is due plus 400 ms of
        // waiting, about 800 ms in all, well inside this limit.
        QVERIFY(QTest::qWaitFor([&] { return r.downs() == 1; }, 3000));
        QVERIFY2(log.has("[socket] disconnected reason=" + reason),
                 qPrintable(log.lines.join('\n')));
        QVERIFY(!link.connected());

        // Covers the 2 s back-off and a fresh handshake. A stall holds only the connections open
        // at that moment, so the new one passes through the same proxy.
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 2; }, 6000));
        QVERIFY(link.connected());
        // Counts every connection accepted so far: the first and one retry. A third would mean
        // that the link reconnected more often than needed.
        QCOMPARE(_proxy->acceptedCount(), 2);
        // The new link works.
        QCOMPARE(_service.emitTo(_ann.userId, "message_revoked", {QJsonObject{{"messageId", "1"}}}),
                 1);
        // The emit above must reach exactly one connection. In the stall case this also relies on
        // the service having dropped the silent connection, which its own 400 + 400 ms limit does
        // before the 2 s retry.
        QVERIFY(QTest::qWaitFor([&] { return r.revoked.size() == 1; }, 10000));
        link.stop();
    }

    void theLinkComesBackAfterTheServiceRestarts() {
        SocketLogCapture log;
        SocketService link(_clock, _service.baseUrl());
        LinkRecorder r(link);
        const QString token = _ann.accessToken;
        link.configure({}, [token] { return token; });
        link.start(token);
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 1; }, 10000));

        _service.stop();
        // At least one, not exactly one: a retry that fails while the service is down may publish
        // down again.
        QVERIFY(QTest::qWaitFor([&] { return r.downs() >= 1; }, 3000));
        QVERIFY(log.has("[socket] disconnected reason=transport close"));
        // The shared service has to be running again when this test ends, because the fixture
        // starts it only once.
        QVERIFY2(_service.start(), qPrintable(_service.errorString()));
        // Same port, same data: the token still works and the link returns alone.
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 2; }, 10000));
        QCOMPARE(_service.emitTo(_ann.userId, "friend_request", {QJsonObject{}}), 1);
        QVERIFY(QTest::qWaitFor([&] { return r.friendEvents == 1; }, 10000));
        link.stop();
    }

    void oversizedPacketsNeverReachTheService() {
        ReferenceService small({"--max-payload", "400"});
        QVERIFY2(small.start(), qPrintable(small.errorString()));
        const auto ben = small.createUser("faults_ben");
        for (const bool websocket : {true, false}) {
            SocketOptions options;
            options.baseUrl = small.baseUrl();
            options.auth = QJsonObject{{"token", ben.accessToken}, {"deviceType", "pc"}};
            options.websocket = websocket;
            QObject owner;
            SocketIoConnection connection(options, _clock, {}, &owner);
            QStringList errors;
            QObject::connect(&connection, &SocketConnection::errorOccurred,
                             [&](const QString& e) { errors << e; });
            connection.connectToServer();
            QVERIFY(QTest::qWaitFor([&] { return connection.isConnected(); }, 10000));
            // The limit comes from the service's handshake, so it must have arrived before the
            // oversized packet is tried.
            QCOMPARE(connection.handshake().maxPayload, 400);
            connection.emitEvent("message_received",
                                 QJsonArray{QJsonObject{{"messageId", QString(500, u'x')}}});
            // The 500-character id alone exceeds 400 bytes. The error is reported before
            // emitEvent() returns, so no wait is needed.
            QCOMPARE(errors.size(), 1);
            connection.emitEvent("message_received", QJsonArray{QJsonObject{{"messageId", "ok"}}});
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QJsonArray all = small.sockets(ben.userId);
                    const QJsonArray events = all.last().toObject().value("events").toArray();
                    return !events.isEmpty();
                },
                10000));
            const QJsonObject last = small.sockets(ben.userId).last().toObject();
            // The small packet was sent second on the same connection. If the large one had gone
            // out, it would have been recorded first and the count would be 2.
            QCOMPARE(last.value("events").toArray().size(), 1);
            QVERIFY(connection.isConnected());
            connection.close();
        }
    }

private:
    SystemClock _clock;
    // The outer braces initialise the member and the inner ones are the argument list.
    ReferenceService _service{{"--ping-interval", "400", "--ping-timeout", "400"}};
    ReferenceService::Account _ann;
    std::unique_ptr<TcpProxy> _proxy;
};

QTEST_GUILESS_MAIN(SocketFaultsTest)
#include "socket_faults_test.moc"

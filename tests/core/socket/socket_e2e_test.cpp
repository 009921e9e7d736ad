/*
 * Drives SocketService, and once a bare SocketIoConnection, against a running reference service
 * and checks both ends. What the client publishes is read through LinkRecorder; what the service
 * saw is read from its own connection records. Network steps finish at some later time, so tests
 * wait on a condition with a time limit before they compare. Tests share one service but each
 * creates its own users, which keeps their connection records apart.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include "core/async/system_clock.h"
#include "core/socket/socket_io_connection.h"
#include "core/socket/socket_service.h"
#include "link_recorder.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

namespace {

// Takes the token by value, so the coroutine frame owns a copy and does not depend on the caller's
// string staying alive.
QCoro::Task<QString> renewedTo(QString token) {
    co_return token;
}

// The service's record of the newest connection of a user.
QJsonObject newestConnection(ReferenceService& service, qint64 userId) {
    const QJsonArray all = service.sockets(userId);
    return all.isEmpty() ? QJsonObject{} : all.last().toObject();
}

// Keeps the recorded order and repeats. A connection without events gives an empty list.
QStringList eventNames(const QJsonObject& connection) {
    QStringList names;
    for (const QJsonValue& e : connection.value("events").toArray()) {
        names << e.toObject().value("event").toString();
    }
    return names;
}

}  // namespace

// The link against the real service, on the real clock.
class SocketE2eTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        QVERIFY2(_service.start(), qPrintable(_service.errorString()));
    }

    void connectsWithTokenInAuthAndHeader() {
        const auto ann = _service.createUser("e2e_ann");
        QVERIFY(ann.valid());
        SocketService link(_clock, _service.baseUrl());
        LinkRecorder r(link);
        // The lambda refers to ann, which is declared before link and so outlives it. The empty
        // first argument means this link has no way to renew a token.
        link.configure({}, [&] { return ann.accessToken; });
        link.start(ann.accessToken);
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 1; }, 10000));
        QVERIFY(link.connected());

        const QJsonObject c = newestConnection(_service, ann.userId);
        QCOMPARE(c.value("transport").toString(), QStringLiteral("websocket"));
        const QJsonObject handshake = c.value("handshake").toObject();
        // Compares the whole object, so an extra or missing member in the auth data fails as well
        // as a wrong token.
        QCOMPARE(handshake.value("auth").toObject(),
                 (QJsonObject{{"token", ann.accessToken}, {"deviceType", "pc"}}));
        QCOMPARE(handshake.value("headers").toObject().value("authorization").toString(),
                 "Bearer " + ann.accessToken);

        // A revival probes the live link with a heartbeat.
        link.ensureConnected();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return eventNames(newestConnection(_service, ann.userId)).contains("heartbeat");
            },
            10000));
        const QJsonObject beat =
            newestConnection(_service, ann.userId).value("events").toArray().first().toObject();
        // The bound admits a present-day Unix time in milliseconds but not one in seconds, which
        // is a thousand times smaller.
        QVERIFY(beat.value("args").toArray().first().toObject().value("t").toDouble() > 1.7e12);

        link.stop();
        // The service records the end a little after stop() returns, hence the wait. This reason
        // shows that the client left the namespace itself; a connection that merely dropped would
        // not be recorded this way.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return newestConnection(_service, ann.userId)
                           .value("disconnectReason")
                           .toString() == "client namespace disconnect";
            },
            10000));
    }

    void heartbeatIsAnswered_data() {
        QTest::addColumn<bool>("websocket");
        QTest::newRow("websocket") << true;
        QTest::newRow("polling") << false;
    }
    void heartbeatIsAnswered() {
        QFETCH(bool, websocket);
        // Each row uses its own user, so neither run depends on a connection left by the other.
        const auto ann = _service.createUser(websocket ? "e2e_hb_ws" : "e2e_hb_poll");
        SocketOptions options;
        options.baseUrl = _service.baseUrl();
        options.auth = QJsonObject{{"token", ann.accessToken}, {"deviceType", "pc"}};
        options.headers = {{"Authorization", "Bearer " + ann.accessToken.toUtf8()}};
        // With false the connection goes straight to polling, without a failed WebSocket attempt
        // first. The transportKind() check below confirms it.
        options.websocket = websocket;
        QObject owner;
        // Uses the connection directly because the acknowledgement is read as a raw event, which
        // LinkRecorder has no stream for. The empty third argument is the transport factory, so
        // the connection uses its own real transports.
        SocketIoConnection connection(options, _clock, {}, &owner);
        QJsonArray ack;
        QObject::connect(&connection, &SocketConnection::eventReceived,
                         [&](const QString& name, const QJsonArray& args) {
                             if (name == "heartbeat_ack") ack = args;
                         });
        connection.connectToServer();
        QVERIFY(QTest::qWaitFor([&] { return connection.isConnected(); }, 10000));
        QCOMPARE(connection.transportKind(),
                 websocket ? EngineTransport::Kind::WebSocket : EngineTransport::Kind::Polling);
        connection.emitEvent("heartbeat", QJsonArray{QJsonObject{{"t", qint64(1765790000123)}}});
        QVERIFY(QTest::qWaitFor([&] { return !ack.isEmpty(); }, 10000));
        // The value does not fit in 32 bits, so the comparison also shows that it crosses the wire
        // and back without being narrowed.
        QCOMPARE(ack.first().toObject().value("t").toInteger(), qint64(1765790000123));
        connection.close();
    }

    void serviceEventsReachTheirStreams() {
        const auto ann = _service.createUser("e2e_streams");
        SocketService link(_clock, _service.baseUrl());
        LinkRecorder r(link);
        link.start(ann.accessToken);
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 1; }, 10000));

        const QJsonObject message{{"id", "1"}, {"content", QString::fromUtf8("héllo € 😀")}};
        // The return value is the number of connections reached; 1 shows that the user has exactly
        // this link.
        QCOMPARE(_service.emitTo(ann.userId, "new_message", {message}), 1);
        // A payload that is not an object is dropped. In the next call the object is kept and the
        // extra argument ignored, so three emits leave two messages.
        _service.emitTo(ann.userId, "new_message", {"just text"});
        _service.emitTo(ann.userId, "new_message", {QJsonObject{{"id", "2"}}, "extra"});
        // A numeric id arrives as the text "42". The empty id that follows is dropped, so only one
        // receipt is recorded.
        _service.emitTo(ann.userId, "message_delivered", {QJsonObject{{"messageId", 42}}});
        _service.emitTo(ann.userId, "message_delivered", {QJsonObject{{"messageId", ""}}});
        _service.emitTo(ann.userId, "message_revoked", {QJsonObject{{"messageId", "7"}}});
        _service.emitTo(ann.userId, "friend_request", {QJsonObject{{"requestId", 1}}});
        _service.emitTo(ann.userId, "friend_accepted", {QJsonObject{{"requestId", 1}}});
        _service.emitTo(ann.userId, "busy", {QJsonObject{{"code", "RATE_LIMITED"}}});
        // The friend events are sent after the messages and receipts, and one connection keeps
        // their order. Once both have arrived, the earlier events have been handled too and the
        // lists can be compared without further waits.
        QVERIFY(QTest::qWaitFor([&] { return r.friendEvents == 2; }, 10000));
        QCOMPARE(r.messages, (QList<QJsonObject>{message, QJsonObject{{"id", "2"}}}));
        QCOMPARE(r.delivered, QStringList{"42"});
        QCOMPARE(r.revoked, QStringList{"7"});
        // "busy" leaves the link up.
        QTest::qWait(100);
        QVERIFY(link.connected());
        QCOMPARE(r.downs(), 0);
    }

    void messagesAndReceiptsBetweenTwoUsers() {
        const auto ann = _service.createUser("e2e_sender");
        const auto ben = _service.createUser("e2e_receiver");
        QVERIFY(_service.befriend(ann.userId, ben.userId));
        SocketService annLink(_clock, _service.baseUrl());
        SocketService benLink(_clock, _service.baseUrl());
        LinkRecorder annSees(annLink);
        LinkRecorder benSees(benLink);
        annLink.start(ann.accessToken);
        benLink.start(ben.accessToken);
        // Both links must be up before the send: the message is pushed to one user and the receipt
        // later comes back to the other.
        QVERIFY(QTest::qWaitFor([&] { return annSees.ups() == 1 && benSees.ups() == 1; }, 10000));

        const auto sent = _service.call("POST", "/api/messages",
                                        QJsonObject{{"chatType", "private"},
                                                    {"receiverId", ben.userId},
                                                    {"content", QString::fromUtf8("你好 👋")},
                                                    {"messageType", "text"},
                                                    {"clientMessageId", "c1"}},
                                        ann.accessToken);
        QVERIFY2(sent.ok(), qPrintable(sent.body.value("message").toString()));
        const QString id = sent.data.toObject().value("id").toString();
        QVERIFY(QTest::qWaitFor([&] { return !benSees.messages.isEmpty(); }, 10000));
        QCOMPARE(benSees.messages.first().value("id").toString(), id);
        QCOMPARE(benSees.messages.first().value("content").toString(),
                 QString::fromUtf8("你好 👋"));

        // Closes the loop: ben's link sends message_received, and the service answers by telling
        // ann that this id was delivered.
        benLink.markReceived(id);
        QVERIFY(QTest::qWaitFor([&] { return !annSees.delivered.isEmpty(); }, 10000));
        QCOMPARE(annSees.delivered, QStringList{id});
        const QJsonObject benConnection = newestConnection(_service, ben.userId);
        QVERIFY(eventNames(benConnection).contains("message_received"));
    }

    void refusedTokenIsRenewedAndRetried() {
        const auto ann = _service.createUser("e2e_refused");
        SocketService link(_clock, _service.baseUrl());
        LinkRecorder r(link);
        const QString good = ann.accessToken;
        // The two sources give different tokens on purpose. The current-token callback returns
        // "stale", so finding the good token in the later handshake proves that it came from the
        // renewal callback.
        link.configure([good] { return renewedTo(good); }, [] { return QStringLiteral("stale"); });
        link.start("not-a-valid-token");
        QVERIFY(QTest::qWaitFor([&] { return !r.states.isEmpty(); }, 10000));
        // A refused first attempt is published as down even though the link was never up.
        QCOMPARE(r.states.first(), false);
        // The retry 2 s later carries the renewed token.
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 1; }, 8000));
        const QJsonObject c = newestConnection(_service, ann.userId);
        QCOMPARE(c.value("handshake").toObject().value("auth").toObject().value("token").toString(),
                 good);
    }

    void fallsBackToPollingWhenWebsocketIsRefused() {
        // Needs its own service, because the flag turns WebSocket off for the whole instance and
        // the shared one must keep it.
        ReferenceService pollingOnly({"--no-websocket"});
        QVERIFY2(pollingOnly.start(), qPrintable(pollingOnly.errorString()));
        const auto ann = pollingOnly.createUser("e2e_polling");
        SocketService link(_clock, pollingOnly.baseUrl());
        LinkRecorder r(link);
        link.start(ann.accessToken);
        QVERIFY(QTest::qWaitFor([&] { return r.ups() == 1; }, 10000));
        const QJsonObject c = newestConnection(pollingOnly, ann.userId);
        QCOMPARE(c.value("transport").toString(), QStringLiteral("polling"));
        QCOMPARE(c.value("handshake")
                     .toObject()
                     .value("headers")
                     .toObject()
                     .value("authorization")
                     .toString(),
                 "Bearer " + ann.accessToken);

        // Several packets in one body, multi-byte text across them.
        const QJsonObject message{{"id", "9"}, {"content", QString::fromUtf8("多字节 €😀")}};
        pollingOnly.emitTo(ann.userId, "new_message", {message});
        pollingOnly.emitTo(ann.userId, "message_revoked", {QJsonObject{{"messageId", "9"}}});
        // The revocation is sent second, so once it arrives the message before it must have been
        // handled as well.
        QVERIFY(QTest::qWaitFor([&] { return r.revoked.size() == 1; }, 10000));
        QCOMPARE(r.messages, QList<QJsonObject>{message});

        link.markReceived("9");
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Shows the outgoing direction: an event from the client also reaches the service
                // over polling.
                return eventNames(newestConnection(pollingOnly, ann.userId))
                    .contains("message_received");
            },
            10000));
        QVERIFY(link.connected());
    }

private:
    SystemClock _clock;
    ReferenceService _service;
};

QTEST_GUILESS_MAIN(SocketE2eTest)
#include "socket_e2e_test.moc"

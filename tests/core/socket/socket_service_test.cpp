/*
 * Runs a SocketService against fake connections, a fake network monitor and a clock moved by hand,
 * so minutes of back-off pass without real waiting. The service asks the Harness for a connection,
 * the test plays the server through that fake, and the signals the service sends out are written
 * to a list of strings. Those signals arrive queued, so a test calls settle() or moves the clock
 * before it reads the list. Expected times are whole seconds on the manual clock.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "core/async/manual_clock.h"
#include "core/socket/socket_service.h"
#include "socket_log_capture.h"

#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::jwtWithExp;

namespace {

// A connection the test speaks for.
class FakeConnection final : public SocketConnection {
public:
    FakeConnection(SocketOptions o, qint64 openedAt, QObject* parent)
        : SocketConnection(parent), options(std::move(o)), openedAt(openedAt) {}

    // Nothing comes up by itself: the fake counts as connected after accept(), so a test can hold
    // a connection in the joining state.
    void connectToServer() override { started = true; }
    void close() override {
        // A second close() must not report a second disconnect.
        if (closed) return;
        closed = true;
        // The flag is cleared before the signal goes out, so a slot that asks isConnected()
        // already sees false. A connection that was never accepted closes without a signal.
        if (std::exchange(live, false)) emit disconnected("io client disconnect");
    }
    void emitEvent(const QString& name, const QJsonArray& args) override {
        // Events sent after close() are dropped. Each entry is the name, a space and the arguments
        // as compact JSON.
        if (!closed) sent.append(name + " " + QJsonDocument(args).toJson(QJsonDocument::Compact));
    }
    bool isConnected() const override { return live; }
    QString id() const override { return "sid"; }

    void accept() {
        live = true;
        // The opening second is part of the id, so a log line tells which connection it is about:
        // one opened at 2 reports sid-2.
        emit connected("sid-" + QString::number(openedAt));
    }
    void refuse(const QString& message = "xhr poll error") { emit connectError(message); }
    // Emits even when the fake is already closed, which lets a test play a report that comes too
    // late.
    void drop(const QString& reason = "transport close") {
        live = false;
        emit disconnected(reason);
    }
    void event(const QString& name, const QJsonArray& args = {}) { emit eventReceived(name, args); }

    SocketOptions options;
    qint64 openedAt;
    bool started = false;
    bool closed = false;
    bool live = false;
    QStringList sent;
};

class FakeMonitor final : public ConnectivityMonitor {
public:
    // Ties the listener to the life of the subscription: destroying it clears the listener, which
    // is how tests see that the service has unsubscribed. It holds a plain pointer, so the monitor
    // must outlive it.
    class Sub final : public ConnectivitySubscription {
    public:
        explicit Sub(FakeMonitor* m) : _m(m) {}
        ~Sub() override { _m->listener = nullptr; }

    private:
        FakeMonitor* _m;
    };
    std::unique_ptr<ConnectivitySubscription> subscribe(Listener l) override {
        listener = std::move(l);
        ++subscriptions;
        return std::make_unique<Sub>(this);
    }
    void report(QList<ConnectionKind> kinds) {
        // Without a subscriber a report goes nowhere, as after stop().
        if (listener) listener(kinds);
    }
    Listener listener;
    int subscriptions = 0;
};

// How every new connection behaves on its own.
enum class Service { Scripted, Unreachable, Accepting };

// The Harness constructor calls renewFor() and renewFor() reads Harness, so both are declared
// first.
struct Harness;
// A free function keeps its argument in the coroutine frame. A coroutine lambda would reach its
// captures through the closure, which may be gone when the coroutine resumes.
QCoro::Task<QString> renewFor(Harness* h);

struct Harness {
    // The callbacks below capture this, so a Harness has to stay where it was built.
    explicit Harness(Service mode = Service::Scripted) : mode(mode) {
        service = std::make_unique<SocketService>(
            clock, QUrl("http://127.0.0.1:8787"),
            [this](const SocketOptions& o, QObject* parent) -> std::unique_ptr<SocketConnection> {
                auto c = std::make_unique<FakeConnection>(o, seconds(), parent);
                // The service owns the connection and may destroy it at will. The list holds
                // QPointers, which turn null then instead of dangling.
                connections.append(c.get());
                FakeConnection* raw = c.get();
                if (this->mode == Service::Unreachable) {
                    // Queued because the factory has not returned yet: a signal sent now would
                    // come before the caller holds the connection. With raw as the receiver, the
                    // call is dropped if the connection is destroyed first.
                    QMetaObject::invokeMethod(raw, [raw] { raw->refuse(); }, Qt::QueuedConnection);
                } else if (this->mode == Service::Accepting) {
                    QMetaObject::invokeMethod(raw, [raw] { raw->accept(); }, Qt::QueuedConnection);
                }
                return c;
            },
            monitor);
        // Both callbacks look at the Harness when they are called, so a test can change stored or
        // renewDelayMs halfway through.
        service->configure([this] { return renewFor(this); }, [this] { return stored; });
        // These connections have no context object, so the lambdas run directly inside the emit.
        // Any delay seen in streams therefore comes from the service, and the entries keep the
        // order of emission.
        QObject::connect(service.get(), &SocketService::connectionState,
                         [this](bool up) { streams << (up ? "state true" : "state false"); });
        QObject::connect(service.get(), &SocketService::newMessages, [this](const QJsonObject& m) {
            streams << "message " + QJsonDocument(m).toJson(QJsonDocument::Compact);
        });
        QObject::connect(service.get(), &SocketService::deliveredReceipts,
                         [this](const QString& id) { streams << "delivered " + id; });
        QObject::connect(service.get(), &SocketService::revokedMessages,
                         [this](const QString& id) { streams << "revoked " + id; });
        QObject::connect(service.get(), &SocketService::friendEvents,
                         [this] { streams << "friends"; });
        QObject::connect(
            service.get(), &SocketService::presenceChanges, [this](const QJsonObject& p) {
                streams << "presence " + QJsonDocument(p).toJson(QJsonDocument::Compact);
            });
        QObject::connect(service.get(), &SocketService::resyncSignal,
                         [this] { streams << "resync"; });
    }

    qint64 seconds() const { return clock.monotonicMs() / 1000; }
    FakeConnection* last() const { return connections.isEmpty() ? nullptr : connections.last(); }
    QList<qint64> openTimes() const {
        QList<qint64> t;
        // A destroyed connection is listed as -1 so that it still counts and later entries keep
        // their index.
        for (const auto& c : connections) t << (c ? c->openedAt : -1);
        return t;
    }
    // Delivers queued stream events without moving time.
    void settle() { QCoreApplication::sendPostedEvents(); }
    // The back-off test reads its results without calling settle(), so it relies on advance()
    // delivering queued calls too.
    void advanceSeconds(qint64 s) { clock.advance(s * 1000); }
    int count(const QString& entry) const { return int(streams.count(entry)); }

    ManualClock clock;
    Service mode;
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>();
    QList<QPointer<FakeConnection>> connections;
    QString stored = "tok-0";
    int renewals = 0;
    qint64 renewDelayMs = 0;
    QStringList streams;
    // Declared last so that it is destroyed first, while the clock, the monitor and the lists its
    // callbacks use still exist.
    std::unique_ptr<SocketService> service;
};

QCoro::Task<QString> renewFor(Harness* h) {
    // Counted before the wait, so a test can see a renewal that is still running. The local copy
    // keeps the token number tied to this call: the first renewal yields tok-1.
    const int n = ++h->renewals;
    if (h->renewDelayMs > 0) co_await h->clock.sleep(h->renewDelayMs);
    // Stored after the delay, so until then a reader still gets the old token.
    h->stored = "tok-" + QString::number(n);
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    co_return QString(h->stored);
}

}  // namespace

class SocketServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The token must go out twice, in the auth payload and in the Authorization header. Creating
    // and starting the connection does not yet count as connected; the accept does.
    void opensWithTokenInAuthAndHeader() {
        Harness h;
        h.service->start("tok-0");
        QCOMPARE(h.connections.size(), 1);
        const SocketOptions& o = h.last()->options;
        QVERIFY(h.last()->started);
        QCOMPARE(o.baseUrl, QUrl("http://127.0.0.1:8787"));
        QCOMPARE(o.path, QStringLiteral("/socket.io"));
        QCOMPARE(o.auth, (QJsonObject{{"token", "tok-0"}, {"deviceType", "pc"}}));
        QCOMPARE(o.headers,
                 (QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Bearer tok-0"}}));
        QVERIFY(o.websocket && o.polling);
        QVERIFY(!h.service->connected());
        h.last()->accept();
        QVERIFY(h.service->connected());
        QVERIFY(h.streams.isEmpty());  // delivered later, never inside the handler
        h.settle();
        QCOMPARE(h.streams, QStringList{"state true"});
    }

    void noTokenOpensNothingUntilOneIsFound() {
        Harness h;
        // Both the argument and the stored token are empty, so renewal is the one source left.
        h.stored.clear();
        h.service->start(QString());
        QVERIFY(h.connections.isEmpty());
        // The watchdog keeps trying with renewal; the renewal yields a token.
        h.advanceSeconds(10);  // watchdog: schedule in 2 s
        h.advanceSeconds(2);
        QCOMPARE(h.renewals, 1);
        QCOMPARE(h.connections.size(), 1);
        QCOMPARE(h.last()->options.auth.value("token").toString(), QStringLiteral("tok-1"));
    }

    void backOffWhileTheServiceIsUnreachable() {
        Harness h(Service::Unreachable);
        h.service->start("tok-0");
        h.advanceSeconds(125);
        // Watchdog and sync-poll ticks in between add nothing.
        QCOMPARE(h.openTimes(), (QList<qint64>{0, 2, 6, 14, 30, 60, 90, 120}));
        // Every reconnect was preceded by a renewal and used its token.
        QCOMPARE(h.renewals, 7);
        // The first connection uses the token given to start(), so connection i carries the token
        // of renewal i.
        for (int i = 1; i < h.connections.size(); ++i) {
            QCOMPARE(h.connections[i]->options.auth.value("token").toString(),
                     "tok-" + QString::number(i));
        }
        // One report for each of the eight refusals, repeated although the state was already down.
        QCOMPARE(h.count("state false"), 8);
        QCOMPARE(h.count("state true"), 0);
    }

    void heartbeatAckResetsTheBackOff() {
        Harness h(Service::Unreachable);
        h.service->start("tok-0");
        h.advanceSeconds(14);  // opens at 0, 2, 6, 14: attempts now 3
        // Connections read the mode when they are made, so the one opened at 30 waits for the test
        // instead of refusing.
        h.mode = Service::Scripted;
        h.advanceSeconds(16);  // attempt 4 opens at 30
        QCOMPARE(h.last()->openedAt, 30);
        h.last()->accept();
        h.advanceSeconds(25);
        QCOMPARE(h.last()->sent.size(), 1);
        // The clock stops exactly at 55, the moment of the heartbeat, so the time it carries
        // equals the present one.
        QCOMPARE(h.last()->sent.first(), QString(R"(heartbeat [{"t":%1}])").arg(h.clock.nowMs()));
        h.last()->event("heartbeat_ack", {QJsonObject{{"t", 1}}});
        h.last()->drop();
        h.advanceSeconds(2);
        // The drop is at 55. Without the reset the next gap in the series would be 30 s, and the
        // link would open at 85.
        QCOMPARE(h.last()->openedAt, 57);  // 2 s: the ack reset the attempts
    }

    void heartbeatEvery25SecondsWhileConnected() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        for (int i = 1; i <= 3; ++i) {
            h.advanceSeconds(25);
            QCOMPARE(h.last()->sent.size(), i);
            // Answering each heartbeat also keeps the watchdog from rebuilding the link during
            // these 75 seconds.
            h.last()->event("heartbeat_ack", {QJsonObject{}});
        }
        h.last()->drop();
        h.advanceSeconds(2);
        // Stopped by the disconnect; the reconnect at 77 is a new connection.
        QCOMPARE(h.connections.first()->sent.size(), 3);
        QCOMPARE(h.connections.size(), 2);
    }

    void aLinkThatComesUpCancelsTheReconnectAskedForMeanwhile() {
        Harness h;
        h.service->start("tok-0");
        h.advanceSeconds(11);  // the watchdog at 10 saw it joining: reconnect at 12
        h.last()->accept();
        // Passes second 12, when the cancelled reconnect would have opened. The event every 20 s
        // keeps the link from looking silent.
        for (int i = 0; i < 4; ++i) {
            h.advanceSeconds(20);
            h.last()->event("heartbeat_ack", {QJsonObject{}});
        }
        QCOMPARE(h.connections.size(), 1);
    }

    void forcedDisconnectCoolsDownThenReconnectsOnceWithRenewal() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        h.advanceSeconds(5);
        h.streams.clear();
        h.last()->event("force_disconnect", {QJsonObject{{"reason", "other_device"}}});
        // The server's notice is followed by the real disconnect. That drop must not start the
        // usual 2 s back-off, which would open a connection at 7 rather than 35.
        h.last()->drop("io server disconnect");
        h.settle();
        // One report comes from the forced disconnect and one from the drop after it.
        QCOMPARE(h.streams, (QStringList{"state false", "state false"}));
        h.advanceSeconds(29);
        QCOMPARE(h.connections.size(), 1);
        QCOMPARE(h.renewals, 0);
        h.advanceSeconds(1);
        QCOMPARE(h.openTimes(), (QList<qint64>{0, 35}));
        QCOMPARE(h.renewals, 1);
        QCOMPARE(h.last()->options.auth.value("token").toString(), QStringLiteral("tok-1"));
    }

    void busyLeavesTheLinkAndDelaysTheNextReconnect() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        h.advanceSeconds(10);
        // The service must keep the link open here; the event just affects how long the next
        // reconnect waits.
        h.last()->event("busy", {QJsonObject{{"code", "RATE_LIMITED"}}});
        QVERIFY(!h.last()->closed);
        QVERIFY(h.service->connected());
        h.advanceSeconds(5);
        h.last()->drop();
        h.advanceSeconds(29);
        QCOMPARE(h.connections.size(), 1);
        h.advanceSeconds(1);
        // Back-off 30 (attempts set to 6), cool-down 25: 30 s after the drop.
        QCOMPARE(h.openTimes(), (QList<qint64>{0, 45}));
    }

    void refusedTokenReportsDownAndRetriesWithRenewal() {
        Harness h;
        h.service->start("tok-0");
        // The refusal comes before any accept, so this also shows that a link that was never up is
        // reported as down.
        h.last()->refuse("invalid token");
        h.settle();
        QCOMPARE(h.streams, QStringList{"state false"});
        h.advanceSeconds(2);
        QCOMPARE(h.renewals, 1);
        QCOMPARE(h.connections.size(), 2);
        QCOMPARE(h.last()->options.auth.value("token").toString(), QStringLiteral("tok-1"));
    }

    void disconnectWithoutRenewalReconnectsWithTheStoredToken() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        h.advanceSeconds(3);
        // Changed while the link is up, so the reconnect shows that the stored token is read at
        // that moment and the one from start() is not reused.
        h.stored = "tok-stored";
        h.last()->drop("transport close");
        h.advanceSeconds(2);
        QCOMPARE(h.renewals, 0);
        QCOMPARE(h.last()->options.auth.value("token").toString(), QStringLiteral("tok-stored"));
    }

    void watchdogRebuildsASilentLink() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        // At the tick at 60 the link has been idle for 60 s, still within the 65 s limit. The
        // heartbeats sent at 25 and 50 went unanswered and do not count as activity.
        h.advanceSeconds(60);
        QCOMPARE(h.connections.size(), 1);
        h.advanceSeconds(10);  // tick at 70: idle 70 s > 65 s
        QCOMPARE(h.connections.size(), 2);
        // The old connection may be destroyed already or just closed; both are accepted.
        QVERIFY(h.connections.first() == nullptr || h.connections.first()->closed);
        QCOMPARE(h.last()->openedAt, 70);
        QCOMPARE(h.renewals, 1);
    }

    void anyEventKeepsTheWatchdogQuiet() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        for (int i = 0; i < 12; ++i) {
            h.advanceSeconds(30);
            // The service has no use for this event name, yet its arrival counts as a sign of
            // life. Idle time never passes 30 s, even though no heartbeat is acknowledged.
            h.last()->event("something_new");
        }
        QCOMPARE(h.connections.size(), 1);
    }

    void proactiveRenewal_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("renewals");
        // Taken from a separate ManualClock, so the rows hold because each new clock starts at the
        // same time as the one in the Harness.
        const qint64 now = ManualClock().nowMs() / 1000;
        QTest::newRow("expires in 5 minutes") << jwtWithExp(QByteArray::number(now + 300)) << 1;
        QTest::newRow("expired") << jwtWithExp(QByteArray::number(now - 60)) << 1;
        // At the poll at 20 s this token has 640 s left and the five-minute one has 280 s, so the
        // renewal margin lies between the two.
        QTest::newRow("expires in 11 minutes") << jwtWithExp(QByteArray::number(now + 660)) << 0;
        QTest::newRow("not a jwt") << "opaque-access-token" << 0;
        // An exp with a fraction is treated as unreadable, like the opaque token above, and causes
        // no renewal although the expiry is near.
        QTest::newRow("exp as float") << jwtWithExp(QByteArray::number(now + 300) + ".5") << 0;
    }
    void proactiveRenewal() {
        QFETCH(QString, token);
        QFETCH(int, renewals);
        Harness h;
        h.stored = token;
        h.service->start(token);
        h.last()->accept();
        // One second before the poll, to show that start() and the accept do not renew by
        // themselves.
        h.advanceSeconds(19);
        QCOMPARE(h.renewals, 0);
        h.advanceSeconds(1);  // the sync poll
        QCOMPARE(h.renewals, renewals);
        // The live connection is left alone.
        QCOMPARE(h.connections.size(), 1);
        h.settle();
        // The poll asks for a resync in every row, whether or not it renewed the token.
        QCOMPARE(h.count("resync"), 1);
    }

    void ensureConnectedProbesAndRebuildsAStaleLink_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("service silent") << false;
        QTest::newRow("service answers") << true;
    }
    void ensureConnectedProbesAndRebuildsAStaleLink() {
        QFETCH(bool, answers);
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        h.advanceSeconds(40);  // one periodic heartbeat at 25, never answered
        h.settle();
        h.streams.clear();
        // Kept because last() points to the replacement once the link has been rebuilt.
        FakeConnection* first = h.last();
        h.service->ensureConnected();
        QCOMPARE(first->sent.size(), 2);  // one more heartbeat, at once
        h.settle();
        QCOMPARE(h.streams, QStringList{"resync"});
        if (answers) first->event("heartbeat_ack", {QJsonObject{}});
        // The probe sent at 40 has 5 s to be answered. If it is not, the link is rebuilt at 45,
        // long before the watchdog would act.
        h.advanceSeconds(5);
        QCOMPARE(h.connections.size(), answers ? 1 : 2);
        if (!answers) {
            QVERIFY(first->closed);
            QCOMPARE(h.last()->openedAt, 45);
            QCOMPARE(h.renewals, 1);
        }
    }

    void ensureConnectedReconnectsAtOnceWhenDown() {
        Harness h(Service::Unreachable);
        h.service->start("tok-0");
        h.advanceSeconds(1);
        QCOMPARE(h.connections.size(), 1);
        h.service->ensureConnected();  // less than 2 s since the last open: nothing
        QCOMPARE(h.connections.size(), 1);
        h.advanceSeconds(1);  // the back-off reconnect at 2
        // Brings the clock to 4, exactly 2 s after the last open, which is enough. The next
        // back-off reconnect would have come at 6.
        h.advanceSeconds(2);
        h.service->ensureConnected();
        QCOMPARE(h.openTimes(), (QList<qint64>{0, 2, 4}));
    }

    void connectivityReports() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        QVERIFY(h.monitor->listener);
        h.advanceSeconds(1);
        // Later checks count from here, so they see just the heartbeats caused by reports.
        const qsizetype sentBefore = h.last()->sent.size();
        h.monitor->report({ConnectionKind::Wifi});  // the first report is only noted
        QCOMPARE(h.last()->sent.size(), sentBefore);
        h.monitor->report({ConnectionKind::None});  // no network: nothing to do
        QCOMPARE(h.last()->sent.size(), sentBefore);
        // One usable kind is enough, even when None is listed beside it.
        h.monitor->report({ConnectionKind::None, ConnectionKind::Ethernet});
        QCOMPARE(h.last()->sent.size(), sentBefore + 1);  // ensureConnected's heartbeat

        h.service->stop();
        // The listener is empty because stop() destroyed the subscription.
        QVERIFY(!h.monitor->listener);
        h.service->start("tok-0");
        QCOMPARE(h.monitor->subscriptions, 2);
        // Puts the last open more than 2 s back; a revival sooner than that would be ignored.
        h.advanceSeconds(3);
        h.last()->drop();
        // The first report of a new subscription counts: the first-ever one was seen.
        h.monitor->report({ConnectionKind::Wifi});
        // The third connection opens at the report itself, without waiting for the 2 s back-off
        // that follows the drop.
        QCOMPARE(h.connections.size(), 3);
    }

    void nothingReconnectsAfterDisconnect() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        h.advanceSeconds(3);
        FakeConnection* c = h.last();
        h.service->stop();
        QVERIFY(c->closed);
        QVERIFY(!h.service->connected());
        // A late report from the closed connection changes nothing.
        c->drop("transport close");
        c->refuse("late");
        // Long enough for many back-off, watchdog and sync-poll periods, so a timer left running
        // would show up.
        h.advanceSeconds(600);
        QCOMPARE(h.connections.size(), 1);
        QCOMPARE(h.renewals, 0);
        // Stopping must cancel the timers themselves, not just make them do nothing.
        QCOMPARE(h.clock.pendingTimers(), 0);
        h.settle();
        QCOMPARE(h.count("resync"), 0);
        // Revival starts everything again.
        h.service->ensureConnected();
        QCOMPARE(h.connections.size(), 2);
    }

    void disconnectDuringRenewalOpensNothing() {
        Harness h(Service::Unreachable);
        h.renewDelayMs = 5000;
        h.service->start("tok-0");
        h.advanceSeconds(3);  // the reconnect at 2 waits for its renewal
        QCOMPARE(h.renewals, 1);
        h.service->stop();
        // Passes second 7, when the renewal ends. The reconnect that was waiting for it has to
        // notice the stop and open nothing.
        h.advanceSeconds(10);
        QCOMPARE(h.connections.size(), 1);
    }

    void concurrentRevivalsShareOneRenewalAndOneOpen() {
        Harness h;
        h.renewDelayMs = 5000;
        h.service->start("tok-0");
        // Refused by hand, so the connection opened later stays scripted and no second refusal
        // disturbs the count.
        h.last()->refuse();
        h.advanceSeconds(3);           // the reconnect at 2 waits for its renewal until 7
        h.service->ensureConnected();  // a revival joins the same renewal
        // The counter rises when a renewal begins, so a second one would already be visible here.
        QCOMPARE(h.renewals, 1);
        h.advanceSeconds(5);
        QCOMPARE(h.renewals, 1);
        // Both resumed with the new token; one fresh connection is enough.
        QCOMPARE(h.openTimes(), (QList<qint64>{0, 7}));
        QCOMPARE(h.last()->options.auth.value("token").toString(), QStringLiteral("tok-1"));
    }

    void streamPayloads_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QStringList>("streams");
        // The first object among the arguments is the message: extra arguments are ignored, and an
        // object inside a nested list is found too. Without an object nothing is reported.
        QTest::newRow("message object")
            << "new_message"
            << R"([{"id":"1"}])" << QStringList{R"(message {"id":"1"})"};
        QTest::newRow("message and ack")
            << "new_message"
            << R"([{"id":"1"},"ack"])" << QStringList{R"(message {"id":"1"})"};
        QTest::newRow("message in a list")
            << "new_message"
            << R"([[7,{"id":"2"}]])" << QStringList{R"(message {"id":"2"})"};
        QTest::newRow("message after text")
            << "new_message"
            << R"(["x",{"id":"3"}])" << QStringList{R"(message {"id":"3"})"};
        QTest::newRow("message bare text") << "new_message"
                                           << R"(["hello"])" << QStringList{};
        QTest::newRow("message none") << "new_message"
                                      << "[]" << QStringList{};
        QTest::newRow("message null") << "new_message"
                                      << "[null]" << QStringList{};
        // Ids are reported as text whichever JSON type they had. An empty, null or missing id
        // gives no signal.
        QTest::newRow("delivered numeric id")
            << "message_delivered"
            << R"([{"messageId":42}])" << QStringList{"delivered 42"};
        QTest::newRow("delivered text id")
            << "message_delivered"
            << R"([{"messageId":"m7","receiverId":3}])" << QStringList{"delivered m7"};
        QTest::newRow("delivered empty id") << "message_delivered"
                                            << R"([{"messageId":""}])" << QStringList{};
        QTest::newRow("delivered no id") << "message_delivered"
                                         << R"([{}])" << QStringList{};
        QTest::newRow("delivered null id") << "message_delivered"
                                           << R"([{"messageId":null}])" << QStringList{};
        QTest::newRow("revoked") << "message_revoked"
                                 << R"([{"messageId":"9","chatType":"group"}])"
                                 << QStringList{"revoked 9"};
        QTest::newRow("revoked bare text") << "message_revoked"
                                           << R"(["9"])" << QStringList{};
        // Friend events carry no data onwards, so the payload, even an empty one, makes no
        // difference.
        QTest::newRow("friend request") << "friend_request"
                                        << R"([{"requestId":1}])" << QStringList{"friends"};
        QTest::newRow("friend accepted") << "friend_accepted"
                                         << "[]" << QStringList{"friends"};
        // The payload passes through whole, and a null field stays null rather than being dropped.
        QTest::newRow("presence") << "presence_changed"
                                  << R"([{"userId":3,"isOnline":null}])"
                                  << QStringList{R"(presence {"isOnline":null,"userId":3})"};
        QTest::newRow("presence without a payload") << "presence_changed"
                                                    << "[]" << QStringList{};
        QTest::newRow("heartbeat ack") << "heartbeat_ack"
                                       << "[{}]" << QStringList{};
        QTest::newRow("unknown") << "typing"
                                 << "[{}]" << QStringList{};
    }
    void streamPayloads() {
        QFETCH(QString, event);
        QFETCH(QString, args);
        QFETCH(QStringList, streams);
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        // Delivers the state report of the accept and then clears it, so the comparison sees
        // nothing but the event under test.
        h.settle();
        h.streams.clear();
        h.last()->event(event, QJsonDocument::fromJson(args.toUtf8()).array());
        h.settle();
        QCOMPARE(h.streams, streams);
    }

    void streamsAreDeliveredAfterTheHandlerAndStopAtDispose() {
        Harness h;
        int direct = 0;
        bool inHandler = false;
        QObject::connect(
            h.service.get(), &SocketService::newMessages, h.service.get(),
            [&] { direct += inHandler ? 100 : 1; }, Qt::DirectConnection);
        h.service->start("tok-0");
        h.last()->accept();
        inHandler = true;
        h.last()->event("new_message", {QJsonObject{{"id", "1"}}});
        inHandler = false;
        QCOMPARE(direct, 0);
        h.settle();
        QCOMPARE(direct, 1);

        // Queued before dispose, never delivered after it.
        h.last()->event("new_message", {QJsonObject{{"id", "2"}}});
        h.service->requestResync();
        h.streams.clear();
        h.service->dispose();
        // A request made after dispose() must be ignored as well, so streams has to stay empty
        // through the last settle().
        h.service->requestResync();
        h.settle();
        QCOMPARE(direct, 1);
        QVERIFY(h.streams.isEmpty());
        QVERIFY(h.last() == nullptr || h.last()->closed);
    }

    void markReceivedNeedsAConnection() {
        Harness h;
        // Even last() would be null at this point, as nothing has been opened yet.
        h.service->markReceived("1");  // no connection: nothing, no crash
        h.service->start("tok-0");
        h.last()->accept();
        h.service->markReceived("42");
        QCOMPARE(h.last()->sent, QStringList{R"(message_received [{"messageId":"42"}])"});
    }

    void ownReplacementOfALiveLinkDoesNotScheduleAnother() {
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        h.advanceSeconds(5);
        // Replacing the link closes the live one, and the fake reports that as a disconnect. Taken
        // for a loss, it would bring a third connection at 7.
        h.service->start("tok-0");  // sign-in again: replaces the live connection
        h.last()->accept();
        // Stays under the 65 s idle limit counted from the accept at 5, so the watchdog does not
        // interfere.
        h.advanceSeconds(60);
        QCOMPARE(h.openTimes(), (QList<qint64>{0, 5}));
        h.settle();
    }

    void logLines_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("line");
        QTest::newRow("busy") << "busy"
                              << R"([{"code":"RATE_LIMITED"}])"
                              << "[socket] 服务端繁忙/限流: RATE_LIMITED，稍后重连";
        // A numeric code is printed as plain digits, and a missing field is printed as null.
        QTest::newRow("busy numeric code") << "busy"
                                           << R"([{"code":429}])"
                                           << "[socket] 服务端繁忙/限流: 429，稍后重连";
        QTest::newRow("busy without code") << "busy"
                                           << "[]"
                                           << "[socket] 服务端繁忙/限流: null，稍后重连";
        QTest::newRow("forced") << "force_disconnect"
                                << R"([{"reason":"other_device"}])"
                                << "[socket] 被强制下线: other_device，冷却后自动重连";
        QTest::newRow("forced without reason") << "force_disconnect"
                                               << "[{}]"
                                               << "[socket] 被强制下线: null，冷却后自动重连";
        QTest::newRow("heartbeat timeout") << "heartbeat_timeout"
                                           << R"([{"timeoutMs":1}])"
                                           << "[socket] 心跳超时，等待重连";
    }
    void logLines() {
        QFETCH(QString, event);
        QFETCH(QString, args);
        QFETCH(QString, line);
        // Built before the Harness and so destroyed after it, which keeps the handler in place
        // until the service is gone.
        SocketLogCapture log;
        Harness h;
        h.service->start("tok-0");
        h.last()->accept();
        QCOMPARE(log.lines, QStringList{"[socket] connected id=sid-0"});
        h.last()->event(event, QJsonDocument::fromJson(args.toUtf8()).array());
        // Entry 0 is the connected line. value() gives an empty string when no second line was
        // logged, so that case fails the comparison instead of reading past the end.
        QCOMPARE(log.lines.value(1), line);
    }

    void lifecycleLogLines() {
        SocketLogCapture log;
        Harness h;
        h.service->start("tok-0");
        h.last()->refuse("invalid token");
        h.advanceSeconds(2);
        h.last()->accept();
        h.advanceSeconds(70);  // joined at 2, then silent: the watchdog rebuilds it at 70
        // The watchdog acts at 70 on a link accepted at 2, which gives the 68 s in the third line.
        // The replacement is never accepted, so no further connected line follows.
        QCOMPARE(log.lines, (QStringList{
                                "[socket] connect_error: invalid token",
                                "[socket] connected id=sid-2",
                                "[socket] 链路疑似僵死(空闲68s)，强制重连",
                                "[socket] disconnected reason=io client disconnect",
                            }));
        for (const QString& l : log.lines) QVERIFY(!l.contains("tok-"));  // never the token
    }
};

QTEST_GUILESS_MAIN(SocketServiceTest)
#include "socket_service_test.moc"

/*
 * Checks the timing and coroutine tools: both clocks, the alive token, the semaphore and the
 * deferred result. Most cases run on a ManualClock, where time moves only when the test advances
 * it, so they need no event loop and no waiting. The system clock case really sleeps. The timers
 * are kept in local variables because destroying a handle cancels its timer.
 */
#include <QtTest>

#include "core/async/alive.h"
#include "core/async/async_semaphore.h"
#include "core/async/deferred.h"
#include "core/async/manual_clock.h"
#include "core/async/system_clock.h"
#include "support/test_helpers.h"

using namespace talvek;

class ClockTest : public QObject {
    Q_OBJECT
private slots:
    // The timer due last is scheduled first, so the order seen is that of due times; b and c, both
    // due at 100, keep the order they were scheduled in. During advance(250) the callbacks read
    // 100, not 250. The next 50 bring the time to exactly 300, which is enough for a to fire.
    void firesInDueOrderWithNowAtDueTime() {
        ManualClock clock;
        const qint64 start = clock.nowMs();
        QList<QPair<QString, qint64>> fired;
        auto a =
            clock.singleShot(300, nullptr, [&] { fired.append({"a", clock.nowMs() - start}); });
        auto b =
            clock.singleShot(100, nullptr, [&] { fired.append({"b", clock.nowMs() - start}); });
        auto c =
            clock.singleShot(100, nullptr, [&] { fired.append({"c", clock.nowMs() - start}); });
        clock.advance(250);
        QCOMPARE(fired, (QList<QPair<QString, qint64>>{{"b", 100}, {"c", 100}}));
        QCOMPARE(clock.nowMs() - start, 250);
        clock.advance(50);
        QCOMPARE(fired.size(), 3);
        QCOMPARE(fired.last(), (QPair<QString, qint64>{"a", 300}));
    }

    // In 35 ms a 10 ms timer fires at 10, 20 and 30. After the handle is destroyed a further 100
    // ms add nothing, and the clock no longer counts the timer as pending.
    void periodicKeepsItsBeatAndStopsWhenHandleDies() {
        ManualClock clock;
        int ticks = 0;
        auto timer = clock.periodic(10, nullptr, [&] { ++ticks; });
        clock.advance(35);
        QCOMPARE(ticks, 3);
        timer.reset();
        clock.advance(100);
        QCOMPARE(ticks, 3);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // Here the handle outlives the context object. The callback must not run, and the handle must
    // say it is inactive though nobody reset it.
    void deadContextSilencesTimer() {
        ManualClock clock;
        int fired = 0;
        auto* context = new QObject;
        auto timer = clock.singleShot(10, context, [&] { ++fired; });
        delete context;
        clock.advance(20);
        QCOMPARE(fired, 0);
        QVERIFY(!timer->isActive());
    }

    // The tick at 10 schedules follow for 15, which still falls within the same advance(30). Had
    // the reset not worked, more ticks would follow at 20 and 30.
    void callbackMayCancelItselfOrScheduleMore() {
        ManualClock clock;
        Timer self;
        Timer follow;
        QStringList order;
        self = clock.periodic(10, nullptr, [&] {
            order << "tick";
            self.reset();  // destroy own handle while firing
            follow = clock.singleShot(5, nullptr, [&] { order << "follow"; });
        });
        clock.advance(30);
        QCOMPARE(order, (QStringList{"tick", "follow"}));
    }

    void sleepResumesInVirtualTime() {
        ManualClock clock;
        bool done = false;
        // The lambda takes its references as parameters and captures nothing. Parameters are kept
        // in the coroutine's frame, while captures would die with the temporary lambda at the end
        // of this statement, before the sleep is over.
        auto task = [](ManualClock& c, bool& d) -> QCoro::Task<> {
            co_await c.sleep(1000);
            d = true;
        }(clock, done);
        clock.advance(999);
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(done);
    }

    // Time is never advanced here, so leaving the inner block is what ends the sleep. The task
    // object is declared after the clock and goes first; the coroutine has to survive that and be
    // resumed by the clock's destruction. The flag sits outside the block because it is written
    // that late.
    void sleepersStillWaitingRunToTheirEndWhenTheClockGoes() {
        bool finished = false;
        {
            ManualClock clock;
            auto task = [](ManualClock& c, bool& f) -> QCoro::Task<> {
                co_await c.sleep(60'000);
                f = true;
            }(clock, finished);
        }
        QVERIFY(finished);  // resumed, not stranded (nor leaked)
    }

    // nowMs follows the wall time, even back to 0, while intervals measured with monotonicMs are
    // not disturbed.
    void wallTimeMayJumpWhileMonotonicDoesNot() {
        ManualClock clock;
        const qint64 mono = clock.monotonicMs();
        clock.setWallTime(QDateTime::fromMSecsSinceEpoch(0));
        QCOMPARE(clock.nowMs(), 0);
        QCOMPARE(clock.monotonicMs(), mono);
    }

    void systemClockSleepsForReal() {
        SystemClock clock;
        const qint64 before = clock.monotonicMs();
        auto outcome = test::run([](SystemClock& c) -> QCoro::Task<int> {
            co_await c.sleep(30);
            co_return 1;
        }(clock));
        QVERIFY(outcome.ok());
        // Asks for 25 of the 30 ms, since a real timer may fire slightly early.
        QVERIFY(clock.monotonicMs() - before >= 25);
    }

    // The token is asked again after its owner is deleted, so it must not reach into the owner for
    // its answer.
    void aliveTokenTurnsFalseWithItsOwner() {
        auto* owner = new Alive;
        auto token = owner->token();
        QVERIFY(bool(token));
        delete owner;
        QVERIFY(!bool(token));
    }

    void semaphoreLetsAFewInAtOnceInOrder() {
        AsyncSemaphore gate(2);
        Deferred<int> release;
        QStringList log;
        // The permit is a local of the coroutine and goes back to the semaphore when the worker
        // ends. The Deferred is passed by value; its copies share one result, so resolving the
        // test's own object wakes the workers.
        auto worker = [](AsyncSemaphore& g, Deferred<int> r, QStringList& l,
                         QString name) -> QCoro::Task<> {
            auto permit = co_await g.acquire();
            l << name + " in";
            co_await r;
            l << name + " out";
        };
        auto a = worker(gate, release, log, "a");
        auto b = worker(gate, release, log, "b");
        Deferred<int> later;
        auto c = worker(gate, later, log, "c");
        QCOMPARE(log, (QStringList{"a in", "b in"}));
        QCOMPARE(gate.waiting(), 1);
        release.resolve(1);
        // Waking happens inside resolve: a ends and returns its permit, which lets c in at once,
        // before b is resumed. Then b ends and one permit is free, while c keeps the other until
        // later is resolved.
        QCOMPARE(log, (QStringList{"a in", "b in", "a out", "c in", "b out"}));
        QCOMPARE(gate.available(), 1);
        later.resolve(1);
        QCOMPARE(gate.available(), 2);
    }

    // Both waiters get the first result, so the sum is 21 + 21 = 42.
    void deferredWakesEveryWaiterWithOneResult() {
        Deferred<int> d;
        int sum = 0;
        auto waiter = [](Deferred<int> d, int& s) -> QCoro::Task<> { s += co_await d; };
        auto t1 = waiter(d, sum);
        auto t2 = waiter(d, sum);
        QCOMPARE(sum, 0);
        d.resolve(21);
        d.resolve(99);  // later results are ignored
        QCOMPARE(sum, 42);
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "clock_test.moc"

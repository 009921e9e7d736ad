#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace talvek {

// A pending timer. Destroying the handle cancels the timer, so an owner that
// keeps its timers as members never receives a callback after its death.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
using Timer = std::unique_ptr<TimerHandle>;

// Every "now" and every timer of the program goes through a Clock, so that
// schedules (heartbeats, back-off, retries, countdowns) run in virtual time
// under test.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time (may jump: the user or NTP can set it).
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Monotonic milliseconds since an arbitrary origin; never goes back.
    virtual qint64 monotonicMs() const = 0;

    // Runs `fn` once after `ms`. Nothing runs once `context` is destroyed or
    // the returned handle is destroyed or cancelled.
    virtual Timer singleShot(qint64 ms, QObject* context, std::function<void()> fn) = 0;

    // Runs `fn` every `ms` until cancelled; the first run is `ms` from now.
    virtual Timer periodic(qint64 ms, QObject* context, std::function<void()> fn) = 0;

    // Resumes a suspended coroutine after `ms` (what sleep() is made of).
    virtual Timer resumeLater(qint64 ms, std::coroutine_handle<> h) {
        return singleShot(ms, nullptr, [h] { h.resume(); });
    }

    // Awaitable pause: `co_await clock.sleep(1000);`.
    struct SleepAwaiter {
        Clock* clock;
        qint64 ms;
        std::shared_ptr<Timer> timer = std::make_shared<Timer>();
        bool await_ready() const noexcept { return ms <= 0; }
        void await_suspend(std::coroutine_handle<> h) { *timer = clock->resumeLater(ms, h); }
        void await_resume() const noexcept {}
    };
    SleepAwaiter sleep(qint64 ms) { return SleepAwaiter{this, ms}; }

    // The process-wide real clock.
    static Clock& system();
};

}  // namespace talvek

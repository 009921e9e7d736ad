#pragma once

#include "core/async/clock.h"

#include <vector>

namespace talvek {

// Virtual time for tests: nothing moves until advance() is called, and due
// timers then fire in order of their due time (ties in order of creation),
// each seeing now() equal to its due time. Queued signals posted by a
// callback are delivered before the next timer fires. Coroutines still
// sleeping when the clock is destroyed are resumed then, so that they run to
// their end (their owners are normally gone by then, which their lifetime
// checks see) instead of being stranded.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return _mono; }
    Timer singleShot(qint64 ms, QObject* context, std::function<void()> fn) override;
    Timer periodic(qint64 ms, QObject* context, std::function<void()> fn) override;
    Timer resumeLater(qint64 ms, std::coroutine_handle<> h) override;

    // Moves time forward by `ms`, firing every timer that falls due.
    void advance(qint64 ms);
    // Sets the wall clock without moving monotonic time (a clock jump).
    void setWallTime(const QDateTime& t);
    // Number of timers still pending.
    int pendingTimers() const;

    struct Entry;

private:
    Timer add(qint64 ms, qint64 period, QObject* context, std::function<void()> fn,
              std::coroutine_handle<> sleeper = {});
    static void deliverPosted();

    qint64 _wallOffset;  // wall ms = _wallOffset + _mono
    qint64 _mono = 0;
    quint64 _seq = 0;
    std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace talvek

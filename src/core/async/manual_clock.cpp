/*
 * Virtual-time timers are shared entries in one unsorted list: add() appends an entry and returns
 * a handle on it, and advance() repeatedly picks the earliest due one, moves monotonic time to it
 * and runs it. Cancelling or destroying a handle only clears the entry's active flag; advance()
 * drops the entry on its next pass.
 */
#include "core/async/manual_clock.h"

#include <QCoreApplication>

#include <algorithm>

namespace talvek {

struct ManualClock::Entry {
    qint64 due = 0;
    qint64 period = 0;  // 0: one-shot
    quint64 seq = 0;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> fn;
    std::coroutine_handle<> sleeper;  // a sleeping coroutine, resumed by fn
    bool active = true;
};

namespace {

class ManualTimerHandle final : public TimerHandle {
public:
    explicit ManualTimerHandle(std::shared_ptr<ManualClock::Entry> e) : _entry(std::move(e)) {}
    ~ManualTimerHandle() override { _entry->active = false; }
    void cancel() override { _entry->active = false; }
    bool isActive() const override {
        // A null QPointer alone cannot tell a timer made without a context from one whose context
        // died, hence the separate hasContext flag.
        return _entry->active && (!_entry->hasContext || _entry->context);
    }

private:
    std::shared_ptr<ManualClock::Entry> _entry;
};

}  // namespace

ManualClock::ManualClock(QDateTime start) : _wallOffset(start.toMSecsSinceEpoch()) {}

ManualClock::~ManualClock() {
    // Taken out of the member first, so a resumed coroutine that sleeps again appends to _entries
    // and not to the vector being walked.
    auto stranded = std::exchange(_entries, {});
    for (auto& e : stranded) {
        if (!e->active || !e->sleeper) continue;
        e->active = false;
        e->sleeper.resume();
    }
}

QDateTime ManualClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(_wallOffset + _mono);
}

Timer ManualClock::singleShot(qint64 ms, QObject* context, std::function<void()> fn) {
    return add(ms, 0, context, std::move(fn));
}

Timer ManualClock::periodic(qint64 ms, QObject* context, std::function<void()> fn) {
    // A period of 0 would mark the entry as one-shot, so the shortest repeat is 1 ms.
    return add(ms, std::max<qint64>(ms, 1), context, std::move(fn));
}

Timer ManualClock::resumeLater(qint64 ms, std::coroutine_handle<> h) {
    return add(ms, 0, nullptr, [h] { h.resume(); }, h);
}

Timer ManualClock::add(qint64 ms, qint64 period, QObject* context, std::function<void()> fn,
                       std::coroutine_handle<> sleeper) {
    auto e = std::make_shared<Entry>();
    e->due = _mono + std::max<qint64>(ms, 0);
    e->period = period;
    e->seq = _seq++;
    e->hasContext = context != nullptr;
    e->context = context;
    e->fn = std::move(fn);
    e->sleeper = sleeper;
    _entries.push_back(e);
    return std::make_unique<ManualTimerHandle>(e);
}

void ManualClock::deliverPosted() {
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = _mono + std::max<qint64>(ms, 0);
    deliverPosted();
    for (;;) {
        std::erase_if(_entries,
                      [](const auto& e) { return !e->active || (e->hasContext && !e->context); });
        auto next = std::min_element(_entries.begin(), _entries.end(), [](auto& a, auto& b) {
            return a->due != b->due ? a->due < b->due : a->seq < b->seq;
        });
        if (next == _entries.end() || (*next)->due > target) break;
        // This reference points into _entries, which fn() may grow or change, so it must not be
        // used after the call.
        const std::shared_ptr<Entry>& e = *next;
        _mono = e->due;
        if (e->period > 0) {
            // Rescheduled from the due time, before the callback runs: with period 10, advance(35)
            // from 0 fires at 10, 20 and 30 and leaves 40 pending. The fresh seq puts it behind
            // timers already waiting for the same moment.
            e->due += e->period;
            e->seq = _seq++;
        } else {
            e->active = false;
        }
        auto fn = e->fn;  // the callback may cancel or destroy its own timer
        fn();
        deliverPosted();
    }
    _mono = target;
}

void ManualClock::setWallTime(const QDateTime& t) {
    // With _mono at 500, setting wall time 2000 stores 1500; due times count in _mono, so no timer
    // moves.
    _wallOffset = t.toMSecsSinceEpoch() - _mono;
}

int ManualClock::pendingTimers() const {
    return int(std::count_if(_entries.begin(), _entries.end(), [](const auto& e) {
        return e->active && (!e->hasContext || e->context);
    }));
}

}  // namespace talvek

/*
 * Timers here are QTimers, each owned by a handle, and monotonic readings come from one
 * process-wide QElapsedTimer. The delicate case is a handle destroyed inside its own callback:
 * _firing makes the destructor put off deleting the QTimer, and the shared _alive flag tells the
 * slot that the handle is gone.
 */
#include "core/async/system_clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace talvek {

namespace {

QElapsedTimer& monotonic() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(qint64 ms, bool repeat, QObject* context, std::function<void()> fn)
        : _timer(new QTimer) {
        _timer->setTimerType(Qt::PreciseTimer);
        _timer->setSingleShot(!repeat);
        _timer->setInterval(std::chrono::milliseconds(ms));
        // With a context as receiver, Qt drops the connection when that object is destroyed;
        // without one, the timer receives its own signal.
        QObject* receiver = context ? context : _timer;
        QObject::connect(_timer, &QTimer::timeout, receiver, [this, fn = std::move(fn)] {
            // The callback may destroy this handle (a coroutine resumed by a
            // sleep finishes and frees its frame); keep the QTimer alive until
            // its signal has returned.
            _firing = true;
            // This copy of the pointer outlives the handle, so the check after fn() reads no
            // member of a destroyed object.
            auto alive = _alive;
            fn();
            if (*alive) _firing = false;
        });
        if (context) {
            // A dead context silences the timer for good.
            QObject::connect(context, &QObject::destroyed, _timer, &QTimer::stop);
        }
        _timer->start();
    }
    ~QtTimerHandle() override {
        *_alive = false;
        if (_firing) {
            _timer->stop();
            _timer->disconnect();
            _timer->deleteLater();
        } else {
            delete _timer;
        }
    }
    void cancel() override { _timer->stop(); }
    bool isActive() const override { return _timer->isActive(); }

private:
    QTimer* _timer;
    bool _firing = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

// The first use starts the shared timer; subtracting the origin makes monotonicMs() count from
// this clock's construction.
SystemClock::SystemClock() : _origin(monotonic().elapsed()) {}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const {
    return monotonic().elapsed() - _origin;
}

Timer SystemClock::singleShot(qint64 ms, QObject* context, std::function<void()> fn) {
    return start(ms, false, context, std::move(fn));
}

Timer SystemClock::periodic(qint64 ms, QObject* context, std::function<void()> fn) {
    return start(ms, true, context, std::move(fn));
}

Timer SystemClock::start(qint64 ms, bool repeat, QObject* context, std::function<void()> fn) {
    // Negative delays become 0, which QTimer treats as due on the next pass of the event loop.
    return std::make_unique<QtTimerHandle>(std::max<qint64>(ms, 0), repeat, context, std::move(fn));
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace talvek

#pragma once

#include "core/async/clock.h"

namespace talvek {

// The real clock: QDateTime for wall time, QElapsedTimer for monotonic time,
// QTimer for timers.
class SystemClock final : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    Timer singleShot(qint64 ms, QObject* context, std::function<void()> fn) override;
    Timer periodic(qint64 ms, QObject* context, std::function<void()> fn) override;

private:
    Timer start(qint64 ms, bool repeat, QObject* context, std::function<void()> fn);
    qint64 _origin;
};

}  // namespace talvek

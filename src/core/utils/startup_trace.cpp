/*
 * Logs how long start-up steps take, measured from one process-wide timer. begin has to run first:
 * it starts the timer and may enable the category, and until then mark logs nothing.
 * watchFirstPaint hangs an event filter on a window, which reports back through mark.
 */
#include "core/utils/startup_trace.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <chrono>

#include "core/utils/log_categories.h"

namespace talvek::startupTrace {

namespace {

QElapsedTimer& clock() {
    static QElapsedTimer timer;
    return timer;
}

// Marks the first paint and then takes itself off the window.
class FirstPaintWatcher final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The filter is removed first so that later paints are not logged. deleteLater is used
            // because this object is still running its own eventFilter.
            watched->removeEventFilter(this);
            mark("first paint");
            deleteLater();
        }
        // False lets the paint event go on to the window.
        return false;
    }
};

}  // namespace

void begin() {
    clock().start();
    // The rule must be set before the mark below, or the "main" step would be dropped.
    if (qEnvironmentVariable("TALVEK_TRACE").contains(QLatin1String("startup")))
        QLoggingCategory::setFilterRules(QStringLiteral("talvek.startup.debug=true"));
    mark("main");
}

void mark(const char* step) {
    if (!lcStartup().isDebugEnabled() || !clock().isValid()) return;
    const double ms = double(clock().nsecsElapsed()) / 1e6;
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    qCDebug(lcStartup).noquote() << QStringLiteral("%1 %2 ms epoch_us=%3")
                                        .arg(QLatin1String(step))
                                        .arg(ms, 0, 'f', 1)
                                        .arg(qint64(wall.count()));
}

void watchFirstPaint(QObject* window) {
    if (!lcStartup().isDebugEnabled()) return;
    // The window is the watcher's parent, so a window that never paints still frees it.
    window->installEventFilter(new FirstPaintWatcher(window));
}

}  // namespace talvek::startupTrace

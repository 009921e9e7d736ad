#pragma once

class QObject;

namespace talvek::startupTrace {

// Start-up timing, off unless TALVEK_TRACE holds "startup" or the logging
// category talvek.startup is enabled at debug level. Each step logs the
// milliseconds since main() began and the wall-clock time in microseconds
// since the epoch (so a runner outside can measure from exec).

// Called first thing in main(): the time base, and whether to trace.
void begin();
// Logs one finished step; free when tracing is off.
void mark(const char* step);
// Logs "first paint" (once) when `window` receives its first paint event.
void watchFirstPaint(QObject* window);

}  // namespace talvek::startupTrace

#pragma once

class QWidget;

namespace talvek {

class Clock;

// Views find the clock of their timers (toasts, countdowns) through their
// top-level widget, so that tests can run them in virtual time.
void setViewClock(QWidget* root, Clock* clock);
// The clock set on `widget` or its nearest ancestor, else the system clock.
Clock& viewClock(const QWidget* widget);

}  // namespace talvek

#pragma once

class QWidget;

namespace talvek {

// Flashes the taskbar button of `window` until the window comes to the
// front, or stops it. Each operating system has its own (the build picks
// the one definition that fits); failures are swallowed.
void requestWindowAttention(QWidget* window);
void cancelWindowAttention(QWidget* window);

}  // namespace talvek

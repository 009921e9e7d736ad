#pragma once

// Windows API only (no Qt), so that it also builds with a cross compiler.

namespace talvek::win {

// Flashes the caption and taskbar button of the window `hwnd` three times
// and keeps the button lit until the window comes to the foreground
// (FLASHW_ALL | FLASHW_TIMERNOFG). False when there is no such window.
bool flashWindow(void* hwnd);
// Stops the flashing (FLASHW_STOP).
bool stopFlashingWindow(void* hwnd);

}  // namespace talvek::win

/*
 * Starts and stops flashing through one helper that checks the handle and fills in the request. A
 * true result means that the window existed, not that it flashed.
 */
#include "platform/win/native/flash_window.h"

#include <windows.h>

namespace talvek::win {

namespace {

bool flash(void* hwnd, DWORD flags, UINT count) {
    const HWND window = static_cast<HWND>(hwnd);
    if (window == nullptr || !IsWindow(window)) return false;
    FLASHWINFO info{};
    // Windows uses the size to recognise the structure, so it must be set.
    info.cbSize = sizeof(info);
    info.hwnd = window;
    info.dwFlags = flags;
    info.uCount = count;
    info.dwTimeout = 0;    // the cursor blink rate
    FlashWindowEx(&info);  // returns the previous state, not success
    return true;
}

}  // namespace

bool flashWindow(void* hwnd) {
    return flash(hwnd, FLASHW_ALL | FLASHW_TIMERNOFG, 3);
}

bool stopFlashingWindow(void* hwnd) {
    return flash(hwnd, FLASHW_STOP, 0);
}

}  // namespace talvek::win

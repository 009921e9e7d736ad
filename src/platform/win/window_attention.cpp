/*
 * Passes a widget's native handle to the Windows flashing functions; a null widget is ignored.
 */
#include "platform/qt/window_attention.h"

#include <QWidget>

#include "platform/win/native/flash_window.h"

namespace talvek {

void requestWindowAttention(QWidget* window) {
    // winId() creates the native window if there is none yet.
    if (window) win::flashWindow(reinterpret_cast<void*>(window->winId()));
}

void cancelWindowAttention(QWidget* window) {
    if (window) win::stopFlashingWindow(reinterpret_cast<void*>(window->winId()));
}

}  // namespace talvek

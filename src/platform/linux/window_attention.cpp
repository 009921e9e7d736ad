#include "platform/qt/window_attention.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace talvek {

void requestWindowAttention(QWidget* window) {
    if (!window) return;
    // The urgency hint on X11 (the window manager draws it); it stays until
    // the window is activated, when the toolkit clears it.
    QApplication::alert(window, 0);
    // Sent now: the request would otherwise wait in the connection's buffer.
    QGuiApplication::sync();
}

void cancelWindowAttention(QWidget*) {
    // The toolkit offers no way to take the hint back; it goes when the
    // window is activated, which is how flashing ends here.
}

}  // namespace talvek

/*
 * Carries the program's window operations to one QWidget and reports back what happens to it.
 * Commands are direct calls on the widget; news comes from an event filter on the window
 * (activation and state changes) and from the application's own state signal (`resumed`). The
 * widget is held weakly, so once it is gone commands do nothing and queries answer false.
 * `_resizable` ties the sizing calls together: setResizable() sets it, and setSize() and
 * maximize() act on it.
 */
#include "platform/qt/widget_window_host.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "platform/qt/window_attention.h"

namespace talvek {

WidgetWindowHost::WidgetWindowHost(QWidget* window) : WindowHost(window), _window(window) {
    window->installEventFilter(this);
    connect(
        qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Only a change into the active state counts: inactive to active emits `resumed`,
            // active to active does not.
            const bool back = state == Qt::ApplicationActive && _appState != Qt::ApplicationActive;
            _appState = state;
            if (back) emit resumed();
        });
}

void WidgetWindowHost::show() {
    if (!_window) return;
    // show() alone would leave a minimised window minimised.
    if (_window->isMinimized()) {
        _window->showNormal();
    } else {
        _window->show();
    }
}

void WidgetWindowHost::focus() {
    if (!_window) return;
    _window->raise();
    _window->activateWindow();
}

void WidgetWindowHost::minimize() {
    if (_window) _window->showMinimized();
}

void WidgetWindowHost::maximize() {
    // A window of fixed size is not maximised; the request is dropped.
    if (_window && _resizable) _window->showMaximized();
}

void WidgetWindowHost::restore() {
    if (_window) _window->showNormal();
}

bool WidgetWindowHost::isMaximized() const {
    return _window && _window->isMaximized();
}

void WidgetWindowHost::close() {
    if (_window) _window->close();
}

void WidgetWindowHost::startDragging() {
    // The window system carries out the move itself. There is no handle until the native window
    // exists, and then the call does nothing.
    if (_window && _window->windowHandle()) _window->windowHandle()->startSystemMove();
}

void WidgetWindowHost::setAlwaysOnTop(bool onTop) {
    if (!_window) return;
    const bool wasVisible = _window->isVisible();
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing window flags hides the window; put it back as it was.
    if (wasVisible) _window->show();
}

bool WidgetWindowHost::isAlwaysOnTop() const {
    return _window && _window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WidgetWindowHost::setSize(QSize size) {
    if (!_window) return;
    if (_resizable) {
        _window->resize(size);
    } else {
        // With minimum and maximum both at the old size, resize() would be held to that size;
        // setFixedSize() moves both limits along.
        _window->setFixedSize(size);
    }
}

void WidgetWindowHost::setMinimumSize(QSize size) {
    if (!_window) return;
    _window->setMinimumSize(size);
}

void WidgetWindowHost::setResizable(bool resizable) {
    if (!_window) return;
    _resizable = resizable;
    if (resizable) {
        // Lifts the upper limit that setFixedSize() left behind.
        _window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // A fixed window must not stay maximised, in keeping with maximize(), which refuses it.
        // The widget's size at this point then becomes both its limits.
        if (_window->isMaximized()) _window->showNormal();
        _window->setFixedSize(_window->size());
    }
    // Lets other code that has only the widget read the setting.
    _window->setProperty("talvekResizable", resizable);
}

void WidgetWindowHost::center() {
    if (!_window) return;
    QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(0, 0), _window->size());
    // The available area leaves out taskbars and docks. An 800x600 window in an area of 1920x1040
    // at (0, 0) has its centre moved to (959, 519), so its corner goes to (560, 220).
    frame.moveCenter(screen->availableGeometry().center());
    _window->move(frame.topLeft());
}

void WidgetWindowHost::flash() {
    // A window in front has nothing to come to the front for, so a flash
    // there would never be stopped by it.
    if (_window && !_window->isActiveWindow()) requestWindowAttention(_window);
}

void WidgetWindowHost::stopFlashing() {
    if (_window) cancelWindowAttention(_window);
}

// Only observes: every path returns false, so the widget still receives its events.
bool WidgetWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return false;
    switch (event->type()) {
        case QEvent::WindowActivate:
            emit focused();
            break;
        case QEvent::WindowDeactivate:
            emit blurred();
            break;
        case QEvent::WindowStateChange: {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            // The widget already has its new state here and the event carries the old one.
            // Minimised and maximised are compared separately, so going from maximised to
            // maximised plus minimised emits only `minimized`.
            const Qt::WindowStates now = _window->windowState();
            const Qt::WindowStates before = change->oldState();
            if (now.testFlag(Qt::WindowMinimized) && !before.testFlag(Qt::WindowMinimized)) {
                emit minimized();
            } else if (!now.testFlag(Qt::WindowMinimized) && before.testFlag(Qt::WindowMinimized)) {
                emit restored();
            }
            if (now.testFlag(Qt::WindowMaximized) != before.testFlag(Qt::WindowMaximized)) {
                emit maximizedChanged(now.testFlag(Qt::WindowMaximized));
            }
            break;
        }
        default:
            break;
    }
    return false;
}

}  // namespace talvek

/*
 * Declares the window manager that forwards operations to a QWidget and watches it through an
 * event filter. The host becomes a child of that window, so the window's destruction also ends the
 * host.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/window_host.h"

namespace talvek {

// The window manager over a frameless QWidget window.
class WidgetWindowHost final : public WindowHost {
    Q_OBJECT
public:
    explicit WidgetWindowHost(QWidget* window);

    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() const override;
    void close() override;
    void startDragging() override;
    void setAlwaysOnTop(bool onTop) override;
    bool isAlwaysOnTop() const override;
    void setSize(QSize size) override;
    void setMinimumSize(QSize size) override;
    void setResizable(bool resizable) override;
    void center() override;
    void flash() override;
    void stopFlashing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Turns null when the widget is destroyed.
    QPointer<QWidget> _window;
    // False while the size is fixed.
    bool _resizable = true;
    // Last state reported; starting as active, it needs a report of another state before `resumed`
    // can be emitted.
    Qt::ApplicationState _appState = Qt::ApplicationActive;
};

}  // namespace talvek

#pragma once

#include <QObject>
#include <QSize>

namespace talvek {

// The window manager as the program sees it: operations on the one
// top-level window and the events it reports. Failures are swallowed by the
// implementations; callers never see them.
class WindowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowHost() override = default;

    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual bool isMaximized() const = 0;
    virtual void close() = 0;
    virtual void startDragging() = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    virtual void setSize(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual void center() = 0;
    // Flashes the taskbar button until the window comes to the front (the
    // urgency hint on X11), to say that something arrived meanwhile.
    virtual void flash() {}
    // Stops flashing the taskbar button.
    virtual void stopFlashing() {}

signals:
    void focused();
    void blurred();
    void minimized();
    void restored();
    // The application came back from the background (or the machine woke).
    void resumed();
    // Maximised or restored to normal size (for the caption buttons).
    void maximizedChanged(bool maximized);
};

}  // namespace talvek

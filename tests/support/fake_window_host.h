/*
 * Stands in for the window without opening one: most requests append a line to `calls`, and the
 * setters also store their value, so the getters answer with the state last asked for. Tests may
 * set the fields directly, which leaves no line in `calls`.
 */
#pragma once

#include <QStringList>

#include "platform/window_host.h"

namespace talvek::test {

// Records what was asked of the window, in order.
class FakeWindowHost final : public WindowHost {
    Q_OBJECT
public:
    using WindowHost::WindowHost;

    QStringList calls;
    QSize size{1180, 760};
    QSize minimumSize{900, 600};
    bool resizable = true;
    bool maximized = false;
    bool onTop = false;
    int flashes = 0;
    int flashStops = 0;

    void show() override { calls << "show"; }
    void focus() override { calls << "focus"; }
    void minimize() override { calls << "minimize"; }
    void maximize() override {
        calls << "maximize";
        maximized = true;
    }
    void restore() override {
        calls << "restore";
        maximized = false;
    }
    bool isMaximized() const override { return maximized; }
    void close() override { calls << "close"; }
    void startDragging() override { calls << "drag"; }
    void setAlwaysOnTop(bool v) override {
        // The bool is formatted as a number: true is recorded as "onTop:1", false as "onTop:0".
        calls << QStringLiteral("onTop:%1").arg(v);
        onTop = v;
    }
    bool isAlwaysOnTop() const override { return onTop; }
    void setSize(QSize s) override {
        calls << QStringLiteral("size:%1x%2").arg(s.width()).arg(s.height());
        size = s;
    }
    void setMinimumSize(QSize s) override {
        calls << QStringLiteral("min:%1x%2").arg(s.width()).arg(s.height());
        // Only stored: a minimum larger than `size` does not enlarge it.
        minimumSize = s;
    }
    void setResizable(bool v) override {
        calls << QStringLiteral("resizable:%1").arg(v);
        resizable = v;
    }
    void center() override { calls << "center"; }
    // Flashing is counted apart and adds nothing to `calls`, so an expected list of calls need not
    // mention it.
    void flash() override { ++flashes; }
    void stopFlashing() override { ++flashStops; }
};

}  // namespace talvek::test

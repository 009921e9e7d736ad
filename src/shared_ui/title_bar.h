#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "shared_ui/icon_button.h"

namespace talvek {

class WindowHost;

// The frameless window's own title bar. The full bar (signed-in window) has
// the logo and name, keep on top, minimise, maximise/restore and close; the
// compact one (login window) only minimise and close. Its empty space drags
// the window.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { full, compact };
    TitleBar(WindowHost* host, Kind kind, QWidget* parent = nullptr);
    bool onTop() const { return _onTop; }
    bool maximizedFlag() const { return _maximized; }
    // Null on the compact bar.
    ui::IconButton* pinButton() const { return _pin; }
    ui::IconButton* maximizeButton() const { return _max; }
    ui::IconButton* minimizeButton() const { return _min; }
    ui::IconButton* closeButton() const { return _close; }

protected:
    // A press only arms the drag: the window manager's move starts once the
    // pointer has travelled the drag distance, so that a double click still
    // reaches the bar (a move started at the press swallows the second click
    // on a real X server).
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void toggleOnTop();
    void toggleMaximized();
    void showMaximized(bool maximized);

    QPointer<WindowHost> _host;
    std::optional<QPointF> _pressedAt;  // global position of an armed drag
    bool _onTop = false;
    bool _maximized = false;
    ui::IconButton* _pin = nullptr;
    ui::IconButton* _min = nullptr;
    ui::IconButton* _max = nullptr;
    ui::IconButton* _close = nullptr;
};

}  // namespace talvek

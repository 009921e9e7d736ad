#pragma once

#include <QPointer>
#include <QWidget>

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
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void toggleOnTop();
    void toggleMaximized();
    void showMaximized(bool maximized);

    QPointer<WindowHost> _host;
    bool _onTop = false;
    bool _maximized = false;
    ui::IconButton* _pin = nullptr;
    ui::IconButton* _min = nullptr;
    ui::IconButton* _max = nullptr;
    ui::IconButton* _close = nullptr;
};

}  // namespace talvek

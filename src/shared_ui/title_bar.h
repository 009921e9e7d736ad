#pragma once

#include <QPointer>
#include <QWidget>

#include "shared_ui/icons.h"

namespace talvek {

class WindowHost;

// A caption button of the title bar: hover tint (red with a white icon for
// close), and an accent icon while its flag is on (keep on top).
class CaptionButton : public QWidget {
    Q_OBJECT
public:
    CaptionButton(IconKind icon, bool isClose, QWidget* parent = nullptr);
    void setIcon(IconKind icon);
    IconKind icon() const { return _icon; }
    void setAccent(bool accent);
    bool accent() const { return _accent; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    // Takes the press so that it does not reach the bar and drag the window.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    IconKind _icon;
    bool _isClose;
    bool _accent = false;
    bool _hovered = false;
};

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
    CaptionButton* pinButton() const { return _pin; }
    CaptionButton* maximizeButton() const { return _max; }
    CaptionButton* minimizeButton() const { return _min; }
    CaptionButton* closeButton() const { return _close; }

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void toggleOnTop();
    void toggleMaximized();

    QPointer<WindowHost> _host;
    bool _onTop = false;
    bool _maximized = false;
    CaptionButton* _pin = nullptr;
    CaptionButton* _min = nullptr;
    CaptionButton* _max = nullptr;
    CaptionButton* _close = nullptr;
};

}  // namespace talvek

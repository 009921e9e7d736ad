#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

#include "shared_ui/icons.h"

namespace talvek::ui {

// A square icon button with a rounded grey tint under the mouse (the chat
// header's menu button, the input bar's tools). Clicks on release inside.
class IconButton : public QWidget {
    Q_OBJECT
public:
    IconButton(IconKind icon, int size, int iconSize, QColor color, QWidget* parent = nullptr);
    // Draws the icon in the accent teal instead of its own colour.
    void setAccent(bool accent);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    IconKind _icon;
    int _iconSize;
    QColor _color;
    bool _accent = false;
};

}  // namespace talvek::ui

#include "shared_ui/icon_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "shared_ui/theme.h"

namespace talvek::ui {

IconButton::IconButton(IconKind icon, int size, int iconSize, QColor color, QWidget* parent)
    : QWidget(parent), _icon(icon), _iconSize(iconSize), _color(std::move(color)) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void IconButton::setAccent(bool accent) {
    if (accent == _accent) return;
    _accent = accent;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, QColor(0xF0, 0xF2, 0xF5));
    }
    const int at = (width() - _iconSize) / 2;
    p.drawPixmap(
        at, at, cachedIcon(_icon, _iconSize, _accent ? theme::kSeed : _color, devicePixelRatioF()));
}

void IconButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) {
        onClick();
    }
}

}  // namespace talvek::ui

/*
 * Draws a small icon button by hand: enter and leave events set a hover flag and ask for a
 * repaint, which reads the flag to pick the fill and the icon colour.
 */
#include "shared_ui/hover_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace talvek {

_HoverButton::_HoverButton(IconKind icon, QColor hoverColor, bool whiteIconOnHover, QWidget* parent)
    : QWidget(parent),
      _icon(icon),
      _hoverColor(std::move(hoverColor)),
      _whiteIconOnHover(whiteIconOnHover) {
    setFixedSize(44, 40);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void _HoverButton::setIcon(IconKind icon) {
    _icon = icon;
    update();
}

void _HoverButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_hovered) p.fillRect(rect(), _hoverColor);
    const QColor iconColor = _hovered && _whiteIconOnHover ? QColor(Qt::white) : QColor(0x5B6577);
    const QPixmap pm = iconPixmap(_icon, 15, iconColor, devicePixelRatioF());
    // Integer division keeps the icon on whole pixels: at 44 × 40 it starts at (14, 12).
    p.drawPixmap((width() - 15) / 2, (height() - 15) / 2, pm);
}

void _HoverButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void _HoverButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void _HoverButton::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the button before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

}  // namespace talvek

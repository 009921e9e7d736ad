/*
 * Draws an icon button on top of QAbstractButton's own click and check handling. Setters store
 * state and ask for a repaint, which then layers tile, focus ring, icon and badges in that order.
 * Tile and ring share one rectangle, icon and badges one centred box, so a changed size moves them
 * together.
 */
#include "shared_ui/icon_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include "shared_ui/count_capsule.h"
#include "shared_ui/theme.h"

namespace talvek::ui {

// The invalid colour keeps the icon's colour on hover, the empty size lets the tile fill the
// button, and 8 rounds its corners.
IconButton::IconButton(IconKind icon, int size, int iconSize, QColor color, QWidget* parent)
    : IconButton(icon, QSize(size, size),
                 Look{iconSize, color, theme::kHoverTint, QColor(), QSizeF(), 8}, parent) {
    setCursor(Qt::PointingHandCursor);
}

IconButton::IconButton(IconKind icon, QSize size, Look look, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _look(look) {
    setFixedSize(size);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

IconButton::Look IconButton::captionLook(bool isClose) {
    // Radius 0 gives a square-cornered tile over the whole button; only the close button changes
    // its icon colour on hover.
    return Look{15,
                theme::kTextSecondary,
                isClose ? theme::kCloseHover : theme::kCaptionHover,
                isClose ? theme::kOnColour : QColor(),
                QSizeF(),
                0};
}

IconKind IconButton::iconKind() const {
    // Without a checked icon set, a checked button keeps the normal one.
    return isChecked() && _checkedIcon ? *_checkedIcon : _icon;
}

void IconButton::setIconKind(IconKind icon) {
    _icon = icon;
    update();
}

void IconButton::setCheckedIconKind(IconKind icon) {
    _checkedIcon = icon;
    update();
}

void IconButton::setAccent(bool accent) {
    if (accent == _accent) return;
    _accent = accent;
    update();
}

void IconButton::setLabel(const QString& label) {
    setToolTip(label);
    setAccessibleName(label);
}

void IconButton::setCount(qint64 count) {
    if (_count == count) return;
    _count = count;
    update();
}

QString IconButton::badgeText() const {
    return _count > 0 ? countText(_count) : QString();
}

void IconButton::setDot(bool dot) {
    _dot = dot;
    update();
}

QRectF IconButton::iconBox() const {
    // Whole pixels: an icon drawn at half a pixel blurs.
    const int s = _look.iconSize;
    // A 44 × 40 button with a 15-pixel icon gives (14, 12), as integer division drops the halves.
    return QRectF(QRect((width() - s) / 2, (height() - s) / 2, s, s));
}

QRectF IconButton::tileRect() const {
    if (_look.tile.isEmpty()) return QRectF(rect());
    return QRectF(width() / 2.0 - _look.tile.width() / 2, height() / 2.0 - _look.tile.height() / 2,
                  _look.tile.width(), _look.tile.height());
}

void IconButton::paintTile(QPainter& p, qreal strength) {
    if (!highlighted() || !_look.hoverFill.isValid()) return;
    QColor fill = _look.hoverFill;
    // Scales the tint's own alpha, so a strength of 0.5 on a half-transparent fill leaves a
    // quarter.
    fill.setAlphaF(fill.alphaF() * strength);
    if (_look.radius <= 0) {
        p.fillRect(tileRect(), fill);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(tileRect(), _look.radius, _look.radius);
    p.fillPath(path, fill);
}

void IconButton::focusInEvent(QFocusEvent* event) {
    // The ring shows where Tab went; focus handed over any other way (the
    // window activated) leaves the button looking as before.
    _keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void IconButton::paintFocusRing(QPainter& p) {
    if (!hasFocus() || !_keyboardFocus) return;
    p.save();
    p.setPen(QPen(theme::kSeed, 1.5));
    p.setBrush(Qt::NoBrush);
    // The pen reaches 0.75 to each side of its line, so an inset of 1 keeps the ring within the
    // tile.
    const QRectF r = tileRect().adjusted(1, 1, -1, -1);
    // Radius 8 becomes 7 to follow the inset; a square tile still gets 2.
    p.drawRoundedRect(r, qMax<qreal>(_look.radius - 1, 2), qMax<qreal>(_look.radius - 1, 2));
    p.restore();
}

void IconButton::paintBadges(QPainter& p, const QRectF& box) {
    if (_dot) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kError);
        // The position across scales with the icon: 22 in a 24-pixel box, 13.75 in a 15-pixel one.
        p.drawEllipse(QPointF(box.left() + box.width() * 22 / 24, box.top() + 3), 3.5, 3.5);
        p.restore();
    }
    if (_count > 0) paintCountCapsule(p, QPointF(box.right(), box.top() + 2), badgeText());
}

void IconButton::paintIcon(QPainter& p, const QRectF& box, const QColor& color) {
    p.drawPixmap(box.topLeft(), cachedIcon(iconKind(), _look.iconSize, color, devicePixelRatioF()));
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTile(p);
    paintFocusRing(p);
    QColor color = _look.color;
    if (highlighted() && _look.hoverIconColor.isValid()) color = _look.hoverIconColor;
    // Comes last so that the accent wins over the hover colour.
    if (_accent) color = theme::kSeed;
    const QRectF box = iconBox();
    paintIcon(p, box, color);
    paintBadges(p, box);
}

}  // namespace talvek::ui

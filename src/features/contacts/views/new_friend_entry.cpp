/*
 * Paints one clickable row by hand: a background when selected, hovered or focused, a teal tile
 * with an icon, the button's text and, for a positive count, a capsule at the tile's corner. The
 * setters and the hover handlers store state and schedule a repaint, and paintEvent() draws from
 * that state alone. The count also feeds the accessible name, so setCount() renews both.
 */
#include "features/contacts/views/new_friend_entry.h"

#include <QPainter>
#include <QPainterPath>

#include "shared_ui/count_capsule.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kHeight = 60;
constexpr int kTile = 36;
constexpr int kLeft = 14;
}  // namespace

NewFriendEntry::NewFriendEntry(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("newFriendEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(QStringLiteral("新的朋友"));
    setFixedHeight(kHeight);
    updateAccessibleName();
}

void NewFriendEntry::setCount(int count) {
    // An unchanged count costs neither a repaint nor a new accessible name.
    if (count == _count) return;
    _count = count;
    updateAccessibleName();
    update();
}

QString NewFriendEntry::badgeText() const {
    return _count > 0 ? ui::countText(_count) : QString();
}

void NewFriendEntry::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    update();
}

QSize NewFriendEntry::sizeHint() const {
    return QSize(300, kHeight);
}

void NewFriendEntry::updateAccessibleName() {
    // The count is part of what a screen reader announces.
    setAccessibleName(_count > 0 ? QStringLiteral("新的朋友，%1 条待处理").arg(_count)
                                 : QStringLiteral("新的朋友"));
}

void NewFriendEntry::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void NewFriendEntry::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

void NewFriendEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(rect()).adjusted(6, 2, -6, -2);
    if (_selected || _hover || hasFocus()) {
        QPainterPath bg;
        bg.addRoundedRect(row, 8, 8);
        p.fillPath(bg, _selected ? theme::kSelectedFill : theme::kHoverTint);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme::kSeed, 1.5));
        p.drawRoundedRect(row.adjusted(1, 1, -1, -1), 8, 8);
    }
    // Centred in the fixed height: (60 - 36) / 2 puts the tile at y 12 to 48, and x runs from 14
    // to 50.
    const QRectF tile(kLeft, (height() - kTile) / 2.0, kTile, kTile);
    QPainterPath square;
    square.addRoundedRect(tile, kTile * 0.3, kTile * 0.3);
    p.fillPath(square, theme::kLightTeal);
    // An inset of 8 on both sides leaves 36 - 16 = 20 pixels, the size of the icon asked for.
    p.drawPixmap(tile.adjusted(8, 8, -8, -8).topLeft(),
                 ui::cachedIcon(IconKind::PersonAdd, 20, Qt::white, devicePixelRatioF()));
    p.setFont(theme::font(-14, QFont::Medium));
    p.setPen(theme::kText);
    p.drawText(QRectF(tile.right() + 12, 0, width() - tile.right() - 24, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
    if (_count > 0) {
        // A white ring around the red capsule sets it off the teal tile.
        const QPointF corner(tile.right() - 2, tile.top() + 2);
        const QString label = badgeText();
        p.save();
        QFont f = theme::font(-1, QFont::DemiBold);
        // 16 * 0.68 is 10.88, cut to 10 pixels. The font is set to measure the label, and save()
        // and restore() keep it from leaking into later drawing.
        f.setPixelSize(int(16 * 0.68));
        p.setFont(f);
        // A label 14 pixels wide gives 14 + 9.6 = 23.6, while a very narrow one is held at 16. The
        // ring adds 1.5 on each side.
        const qreal w = qMax<qreal>(16, p.fontMetrics().horizontalAdvance(label) + 16 * 0.6);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(corner.x() - w / 2 - 1.5, corner.y() - 9.5, w + 3, 19), 9.5,
                            9.5);
        p.fillPath(ring, Qt::white);
        p.restore();
        ui::paintCountCapsule(p, corner, label, 16);
    }
}

}  // namespace talvek

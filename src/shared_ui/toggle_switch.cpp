/*
 * A checkable button of fixed size that paints itself from its checked, enabled and focus states;
 * QAbstractButton does the toggling.
 */
#include "shared_ui/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

#include "shared_ui/theme.h"

namespace talvek {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by clicking, so a mouse click doesn't bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const {
    return QSize(42, 24);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(path, isChecked() ? theme::kSeed : theme::kFieldBorder);
    const qreal d = track.height() - 4;
    // In the 42 by 24 box the track is 40 by 22 and the knob 18, so x is 3 when off and 21 when
    // on.
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kOnColour);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::kSeed, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
}

}  // namespace talvek

/*
 * Draws a three-quarter arc whose start angle comes from an endlessly looping animation, each new
 * value asking for a repaint.
 */
#include "shared_ui/progress_ring.h"

#include <QPainter>

namespace talvek {

ProgressRing::ProgressRing(int size, QColor color, QWidget* parent)
    : QWidget(parent), _color(color) {
    setFixedSize(size, size);
    _spin.setStartValue(0);
    _spin.setEndValue(360);
    _spin.setDuration(900);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressRing::setSpinning(bool on) {
    if (on) {
        _spin.start();
    } else {
        _spin.stop();
    }
    setVisible(on);
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, 2.2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The inset of 2 leaves room for half the 2.2-pixel pen, 1.1, and its smoothed edge.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Angles are in sixteenths of a degree and the minus sign turns clockwise: at value 90 the
    // start is -1440, six o'clock.
    p.drawArc(r, -_spin.currentValue().toInt() * 16, 270 * 16);
}

}  // namespace talvek

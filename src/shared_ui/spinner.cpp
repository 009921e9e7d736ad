/*
 * Paints a ring either as a share of a full circle or as a turning arc, and offers a widget for
 * the turning form. The widget's timer is taken when it is shown and released when hidden; each
 * tick moves the phase that the next paint reads.
 */
#include "shared_ui/spinner.h"

#include <QPainter>

#include <cmath>

#include "shared_ui/view_clock.h"

namespace talvek::ui {

void paintRing(QPainter& p, const QRectF& box, std::optional<qreal> progress, qreal phase,
               const QColor& color, qreal width) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    if (progress) {
        QColor track = color;
        track.setAlphaF(0.25);
        p.setPen(QPen(track, width));
        p.drawEllipse(r);
        p.setPen(pen);
        // Clamped to 0..1 and negative for clockwise: 0.25 gives -1440, a quarter turn from twelve
        // o'clock.
        const int span = -int(qBound<qreal>(0, *progress, 1) * 360 * 16);
        p.drawArc(r, 90 * 16, span);
    } else {
        p.setPen(pen);
        p.drawArc(r, int(-phase * 360 * 16) + 90 * 16, -270 * 16);
    }
    p.restore();
}

Spinner::Spinner(int size, QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setFixedSize(size, size);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A tenth of the width, but at least 2: size 24 gives 2.4, size 16 gives 2.
    paintRing(p, QRectF(rect()), std::nullopt, _phase, _color, qMax(2.0, width() / 10.0));
}

void Spinner::showEvent(QShowEvent*) {
    _timer = viewClock(this).periodic(40, this, [this] {
        // Wraps below 1, so 25 ticks make one turn.
        _phase = std::fmod(_phase + 0.04, 1.0);
        update();
    });
}

void Spinner::hideEvent(QHideEvent*) {
    _timer.reset();
}

}  // namespace talvek::ui

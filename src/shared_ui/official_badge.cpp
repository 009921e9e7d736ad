/*
 * Measures and paints a small capsule holding an icon and a fixed label. The static capsuleSize()
 * and paint() do the work without a widget, and the widget adds only the leading gap. Both take
 * their font from labelFont() and their spacing from the same constants, which must stay shared or
 * the label would no longer fit its box.
 */
#include "shared_ui/official_badge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "shared_ui/icons.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
const QString kLabel = QStringLiteral("官方");
constexpr qreal kPadX = 6;
constexpr qreal kPadY = 1.5;
constexpr int kIcon = 12;
constexpr qreal kIconGap = 2;

QFont labelFont() {
    QFont f = theme::font(-11, QFont::DemiBold);
    return f;
}
}  // namespace

OfficialBadge::OfficialBadge(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    // Clicks on the badge go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize OfficialBadge::capsuleSize() {
    const QFontMetricsF fm(labelFont());
    // With a label 22 pixels wide this is 6 + 12 + 2 + 22 + 6 = 48; rounding up below keeps a
    // fractional width from cutting the label.
    const qreal w = kPadX + kIcon + kIconGap + fm.horizontalAdvance(kLabel) + kPadX;
    const qreal h = kPadY + qMax<qreal>(kIcon, fm.height()) + kPadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize OfficialBadge::sizeHint() const {
    const QSize c = capsuleSize();
    return QSize(kGap + c.width(), c.height());
}

void OfficialBadge::paint(QPainter& p, const QPointF& topLeft) {
    const QSize size = capsuleSize();
    const QRectF box(topLeft, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = theme::kSeed;
    bg.setAlphaF(0.12);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, bg);
    const QPixmap icon =
        iconPixmap(IconKind::Verified, kIcon, theme::kSeed, p.device()->devicePixelRatioF());
    p.drawPixmap(QPointF(box.left() + kPadX, box.center().y() - kIcon / 2.0), icon);
    p.setFont(labelFont());
    p.setPen(theme::kSeed);
    // What is left after the paddings, icon and gap: 48 - 12 - 12 - 2 = 22, the label's own width.
    const QRectF text(box.left() + kPadX + kIcon + kIconGap, box.top(),
                      box.width() - 2 * kPadX - kIcon - kIconGap, box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, kLabel);
    p.restore();
}

void OfficialBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF(kGap, 0));
}

}  // namespace talvek

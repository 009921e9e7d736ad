/*
 * Formats a count and paints it as a capsule that grows with its text, leaving the painter's state
 * as it was.
 */
#include "shared_ui/count_capsule.h"

#include <QPainter>
#include <QPainterPath>

#include "shared_ui/theme.h"

namespace talvek::ui {

QString countText(qint64 count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void paintCountCapsule(QPainter& p, const QPointF& center, const QString& text, qreal height) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = theme::font(-1, QFont::DemiBold);
    f.setPixelSize(int(height * 0.68));
    p.setFont(f);
    const qreal textWidth = p.fontMetrics().horizontalAdvance(text);
    // Never narrower than high, so a short text gets a circle: at height 16, text up to 6.4 wide
    // still fits the minimum of 16.
    const qreal width = qMax(height, textWidth + height * 0.6);
    const QRectF box(center.x() - width / 2, center.y() - height / 2, width, height);
    QPainterPath path;
    path.addRoundedRect(box, height / 2, height / 2);
    p.fillPath(path, theme::kError);
    p.setPen(theme::kOnColour);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace talvek::ui

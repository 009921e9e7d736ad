/*
 * Paints one line in up to three runs, before, inside and after the highlight, each measured with
 * its own font so that the next starts where it ended. Without a range it draws a single elided
 * string.
 */
#include "shared_ui/highlighted_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "shared_ui/theme.h"

namespace talvek::ui {

void paintHighlightedLine(QPainter& p, const QRectF& box, const QString& text,
                          std::optional<HighlightRange> range, const QFont& font,
                          const QColor& color) {
    QString line = text;
    // One character for one, so the range's offsets still fit.
    line.replace(u'\n', u' ');
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    const QFontMetricsF plainMetrics(font);
    const QFontMetricsF boldMetrics(bold);
    p.save();
    if (!range) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   plainMetrics.elidedText(line, Qt::ElideRight, box.width()));
        p.restore();
        return;
    }
    // For "hello world" with start 6 and length 3 the runs are "hello ", "wor" and "ld".
    const QString runs[3] = {line.left(range->start), line.mid(range->start, range->length),
                             line.mid(range->start + range->length)};
    const QFontMetricsF* metrics[3] = {&plainMetrics, &boldMetrics, &plainMetrics};
    const QColor colors[3] = {color, theme::kSeed, color};
    qreal x = box.left();
    for (int i = 0; i < 3; ++i) {
        if (runs[i].isEmpty()) continue;
        // In a box 100 wide with runs of 60, 30 and 40, the third has 10 left and is elided.
        const qreal room = box.right() - x;
        if (room <= 0) break;
        const qreal width = metrics[i]->horizontalAdvance(runs[i]);
        // The run that overflows takes the ellipsis; nothing follows it.
        const bool fits = width <= room;
        const QString shown =
            fits ? runs[i] : metrics[i]->elidedText(runs[i], Qt::ElideRight, room);
        p.setFont(i == 1 ? bold : font);
        p.setPen(colors[i]);
        p.drawText(QRectF(x, box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   shown);
        if (!fits) break;
        x += width;
    }
    p.restore();
}

}  // namespace talvek::ui

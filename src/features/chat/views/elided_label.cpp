/*
 * Fits text into a given pixel width, on one line or several, and keeps a label showing the fitted
 * form as its width, font or text changes. The label holds the full text apart from the shown
 * text, and elide() derives the second from the first. Size hints read both, so a change that
 * alters them must also call updateGeometry().
 */
#include "features/chat/views/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace talvek {

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    const QFontMetrics fm(font);
    const QString flat = maxLines <= 1 ? QString(text).replace(u'\n', u' ') : text;
    // A single line needs no wrapping, so newlines become spaces and the font metrics do the cut.
    if (maxLines <= 1) return fm.elidedText(flat, Qt::ElideRight, qMax(0, width));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(qMax(1, width));
        // With maxLines 3, two wrapped lines are already stored here, so the third starts at its
        // own textStart() and takes everything after it.
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut to fit.
            const QString rest = flat.mid(line.textStart()).replace(u'\n', u' ');
            lines << fm.elidedText(rest, Qt::ElideRight, qMax(0, width));
            break;
        }
        // Trimming drops the space left at the wrap point.
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(u'\n');
}

ElidedLabel::ElidedLabel(QWidget* parent, int maxLines)
    : QLabel(parent), _maxLines(qMax(1, maxLines)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWordWrap(false);
    // Names and messages are shown as typed, never as markup.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    _full = text;
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    // The width comes from the full text, so a cut label still asks for the room to show
    // everything.
    const QString widest = _maxLines <= 1 ? QString(_full).replace(u'\n', u' ') : _full;
    // The height comes from the text currently shown: two newlines give three lines.
    const int lines = qMax(1, int(text().count(u'\n')) + 1);
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(widest) + m.left() + m.right() + 2,
            lines * fm.lineSpacing() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
            fm.lineSpacing() + m.top() + m.bottom()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide() {
    const QString shown = elideToLines(_full, font(), contentsRect().width(), _maxLines);
    // Stopping when nothing changed ends the cycle of resize, elide and new layout.
    if (shown == text()) return;
    const bool linesChanged = shown.count(u'\n') != text().count(u'\n');
    setText(shown);
    if (linesChanged) updateGeometry();
}

}  // namespace talvek

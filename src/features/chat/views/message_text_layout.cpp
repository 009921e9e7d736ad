/*
 * Finds the size of a bubble's text in two ways: the cache lays it out with Qt and keeps the
 * result, while the estimate adds up average character widths. Both use the same padding, least
 * width and two-line limit for quotes; a change to one belongs in the other too, or rows jump when
 * they are measured. Positions under the pointer are read from the laid-out text.
 */
#include "features/chat/views/message_text_layout.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <cmath>

#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/row_geometry.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace bubble_fonts {
QFont text() {
    // Made on first use and kept, so a later change of the theme's font does not reach it.
    static const QFont f = theme::font(-14);
    return f;
}
QFont quote() {
    static const QFont f = theme::font(-12);
    return f;
}
QFont small() {
    static const QFont f = theme::font(-11);
    return f;
}
QFont separator() {
    static const QFont f = theme::font(-12);
    return f;
}
}  // namespace bubble_fonts

namespace {

// Lays out `text` no wider than `width` with a fixed line height; returns
// the natural size.
QSizeF layoutText(QTextLayout& layout, const QString& text, const QFont& font, qreal width,
                  qreal lineHeight) {
    // A text layout does not break at '\n'; the line separator has the same
    // length, so positions (selections, hit tests) still index the text.
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Keeps the layout's details after it ends, so repeated painting does not have to work them
    // out again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    qreal natural = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        // An invalid line means the whole text has been placed.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // A line taller than the fixed height, as with some fallback fonts, keeps its own. A
        // shorter one is centred: 17 high in 22 sits 2.5 lower.
        const qreal h = qMax(lineHeight, line.height());
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
        // The natural width leaves out the unused rest of a line, which lets a short text have a
        // narrow bubble.
        natural = qMax(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    return {std::ceil(natural), std::ceil(y)};
}

// A block is kept for one message, width, content, quote and type.
QString blockKey(const Message& m, qreal maxBubbleWidth) {
    // The content goes in as a hash, so an edited message gets a new block under the same id. The
    // width is cut to whole pixels: 312.2 and 312.9 share a block. The separators keep
    // neighbouring fields from running together.
    return m.id + u'\x1f' + QString::number(int(maxBubbleWidth)) + u'\x1f' +
           QString::number(qHash(m.content)) + u'\x1f' +
           QString::number(qHash(m.replyContent() + u'\x1f' + m.replySenderName())) + u'\x1f' +
           QString::number(int(m.type));
}

// Average advances of the character classes of a font, measured once.
struct Advances {
    qreal latin = 0;
    qreal wide = 0;
    qreal emoji = 0;
    qreal lineHeight = 0;
};

Advances advancesOf(const QFont& font) {
    const QFontMetricsF fm(font);
    const QString sample = QStringLiteral("the quick brown fox, jumps over a lazy dog 0123456789.");
    Advances a;
    a.latin = fm.horizontalAdvance(sample) / sample.size();
    a.wide = fm.horizontalAdvance(QString(QChar(0x4E2D)).repeated(8)) / 8;
    // Held to at least a wide character, in case the font reports less for the emoji.
    a.emoji = qMax(a.wide, fm.horizontalAdvance(QStringLiteral("😊")));
    a.lineHeight = fm.height();
    return a;
}

const Advances& textAdvances() {
    static const Advances a = advancesOf(bubble_fonts::text());
    return a;
}
const Advances& quoteAdvances() {
    static const Advances a = advancesOf(bubble_fonts::quote());
    return a;
}

// Lines and the widest line's width of `text` wrapped at `width`.
QSizeF estimateLines(const QString& text, const Advances& a, qreal width, qreal lineHeight) {
    int lines = 0;
    qreal widest = 0;
    qreal line = 0;
    auto endParagraph = [&] {
        // An empty paragraph still takes one line. One 250 long in a width of 100 takes 3; breaks
        // at word boundaries are ignored, so the real count can be higher.
        const int wrapped = qMax(1, int(std::ceil(line / width)));
        lines += wrapped;
        widest = qMax(widest, qMin(line, width));
        line = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            endParagraph();
        } else if (c.isHighSurrogate()) {
            line += a.emoji;
            // Skips the second half of the surrogate pair, so the pair is counted once.
            ++i;
        } else if (c.unicode() >= 0x2E80) {
            line += a.wide;
        } else {
            line += a.latin;
        }
    }
    // The last paragraph has no '\n' to end it. This also gives an empty text its one line.
    endParagraph();
    return {std::ceil(widest), std::ceil(lines * qMax(lineHeight, a.lineHeight))};
}

}  // namespace

TextExtent estimateTextExtent(const Message& m, qreal maxBubbleWidth) {
    using namespace row_metrics;
    TextExtent e;
    // The floor of 40 keeps a very narrow bubble from giving a zero or negative width to wrap at.
    const qreal maxText = qMax<qreal>(40, maxBubbleWidth - 2 * kPadX);
    e.textSize = estimateLines(bubbleTextOf(m), textAdvances(), maxText, kTextLineHeight);
    const QString& replyContent = m.replyContent();
    if (!replyContent.isEmpty()) {
        e.hasQuote = true;
        const QString& name = m.replySenderName();
        QString quote = name.isEmpty() ? replyContent : name + QStringLiteral("：") + replyContent;
        quote.replace(u'\n', u' ');
        // The bar and 16 of padding are taken off before wrapping and added back to the quote's
        // size below.
        const qreal inner = maxText - kQuoteBar - 16;
        QSizeF size = estimateLines(quote, quoteAdvances(), inner, kQuoteLineHeight);
        // Two lines at most.
        size.setHeight(
            qMin(size.height(), std::ceil(2 * qMax(kQuoteLineHeight, quoteAdvances().lineHeight))));
        e.quoteSize = QSizeF(size.width() + kQuoteBar + 16, size.height() + 12);
    }
    e.contentWidth =
        qMin(maxText, qMax(e.textSize.width(), e.hasQuote ? e.quoteSize.width() : 0.0));
    return e;
}

const TextBlock* TextLayoutCache::find(const Message& m, qreal maxBubbleWidth) const {
    // A chat that has just opened has nothing laid out: skip building keys.
    if (_blocks.isEmpty()) return nullptr;
    return _blocks.object(blockKey(m, maxBubbleWidth));
}

QString bubbleTextOf(const Message& m) {
    // A message without content shows its type's name in brackets, so the bubble is not blank.
    return m.content.isEmpty() ? u'[' + messageTypeName(m.type) + u']' : m.content;
}

TextLayoutCache::TextLayoutCache() {
    // Each block is inserted at a cost of 1, so this is a count of blocks; beyond it the least
    // recently used are deleted.
    _blocks.setMaxCost(4000);
}

const TextBlock* TextLayoutCache::block(const Message& m, qreal maxBubbleWidth) {
    using namespace row_metrics;
    const QString key = blockKey(m, maxBubbleWidth);
    if (TextBlock* b = _blocks.object(key)) return b;
    // Counts layouts actually built; hits return before this.
    ++_built;
    auto* block = new TextBlock;
    const qreal maxText = qMax<qreal>(40, maxBubbleWidth - 2 * kPadX);
    block->textSize =
        layoutText(block->text, bubbleTextOf(m), bubble_fonts::text(), maxText, kTextLineHeight);
    const QString& replyContent = m.replyContent();
    if (!replyContent.isEmpty()) {
        block->hasQuote = true;
        const QString& name = m.replySenderName();
        QString quote = name.isEmpty() ? replyContent : name + QStringLiteral("：") + replyContent;
        // Line breaks become spaces, so a quote of many short lines still fills its two lines.
        quote.replace(u'\n', u' ');
        const qreal inner = maxText - kQuoteBar - 16;
        QSizeF size =
            layoutText(block->quote, quote, bubble_fonts::quote(), inner, kQuoteLineHeight);
        if (block->quote.lineCount() > 2) {
            // Two lines at most, the second one cut with an ellipsis.
            const QTextLine second = block->quote.lineAt(1);
            // The first line stays as it was broken and everything after it is shortened to one
            // line's width. If the second line starts at 30, the first 30 characters are kept
            // whole. The start is read before the layout is reused, which replaces its lines.
            const QString head = quote.left(second.textStart());
            const QFontMetricsF fm(bubble_fonts::quote());
            const QString tail =
                fm.elidedText(quote.mid(second.textStart()), Qt::ElideRight, inner);
            size = layoutText(block->quote, head + tail, bubble_fonts::quote(), inner,
                              kQuoteLineHeight);
        }
        block->quoteSize = QSizeF(size.width() + kQuoteBar + 16, size.height() + 12);
    }
    // A quote wider than the text widens the bubble, but not past the limit.
    block->contentWidth = qMin(
        maxText, qMax(block->textSize.width(), block->hasQuote ? block->quoteSize.width() : 0.0));
    const TextBlock* result = block;
    // The cache takes ownership here. The cost of 1 is far below the limit, so the new block
    // itself survives the insertion and the pointer can be returned.
    _blocks.insert(key, block, 1);
    return result;
}

int textPositionIn(const QTextLayout& layout, const QPointF& local) {
    if (layout.lineCount() == 0) return 0;
    if (local.y() < 0) return 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The first line whose bottom lies below the point wins, so gaps between lines belong to
        // the line beneath. A point below the text falls to the last line and is placed there by
        // its x.
        if (local.y() < line.y() + line.height() || i == layout.lineCount() - 1) {
            return line.xToCursor(local.x());
        }
    }
    return int(layout.text().size());
}

}  // namespace talvek

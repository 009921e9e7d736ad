#pragma once

#include <QCache>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include "data/models/message.h"

namespace talvek {

// The fonts of a chat row.
namespace bubble_fonts {
QFont text();
QFont quote();
QFont small();
QFont separator();
}  // namespace bubble_fonts

// The sizes of a text bubble's texts: measured from a layout, or estimated.
struct TextExtent {
    QSizeF textSize;
    bool hasQuote = false;
    QSizeF quoteSize;
    qreal contentWidth = 0;
};

// Laid-out texts of one text bubble, kept per message, content and width.
struct TextBlock {
    QTextLayout text;
    QSizeF textSize;
    bool hasQuote = false;
    QTextLayout quote;
    QSizeF quoteSize;
    qreal contentWidth = 0;

    TextExtent extent() const { return {textSize, hasQuote, quoteSize, contentWidth}; }
};

// A text selection inside one message.
struct TextSelection {
    QString messageId;
    int anchor = 0;
    int cursor = 0;
    bool isEmpty() const { return anchor == cursor; }
    int start() const { return qMin(anchor, cursor); }
    int end() const { return qMax(anchor, cursor); }
};

// What a text bubble reads: the content, or "[type]" when there is none.
QString bubbleTextOf(const Message& m);

// The likely sizes of a text bubble's texts without laying them out: lines
// from the widths of the characters' classes (Latin, CJK, emoji) against
// the bubble's width. Close enough to place rows that are not on screen.
TextExtent estimateTextExtent(const Message& m, qreal maxBubbleWidth);

// Text layouts of text bubbles, built on first use and kept by message,
// content and width, so a row is laid out once however often it is painted.
class TextLayoutCache {
public:
    TextLayoutCache();

    const TextBlock* block(const Message& m, qreal maxBubbleWidth);
    // The block if it was built already, without building it.
    const TextBlock* find(const Message& m, qreal maxBubbleWidth) const;
    // How many layouts are held now.
    int held() const { return int(_blocks.size()); }
    // How many layouts were built so far (a new width or content builds one).
    int built() const { return _built; }
    void clear() { _blocks.clear(); }

private:
    QCache<QString, TextBlock> _blocks;
    int _built = 0;
};

// The text position at `local` (relative to the text's origin), clamped to
// the text.
int textPositionIn(const QTextLayout& layout, const QPointF& local);

}  // namespace talvek

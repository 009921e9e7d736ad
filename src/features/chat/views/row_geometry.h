#pragma once

#include <QPointF>
#include <QRectF>

namespace talvek {

// The measures of a chat row, shared by sizing, painting and hit testing.
namespace row_metrics {
inline constexpr qreal kMargin = 16;      // the list's inner margin
inline constexpr qreal kRowPad = 6;       // above and below each row
inline constexpr qreal kSeparator = 28;   // the time line
inline constexpr qreal kAvatar = 28;      // radius 14
inline constexpr qreal kSenderName = 18;  // the sender's name above a group bubble
inline constexpr qreal kPadX = 14;        // text bubble, across
inline constexpr qreal kPadY = 10;        // text bubble, down
inline constexpr qreal kQuoteGap = 6;     // between the quote box and the text
inline constexpr qreal kStatusGap = 3;    // between the content and the status line
inline constexpr qreal kStatusLine = 16;
inline constexpr qreal kNotice = 22;      // a withdrawn message
inline constexpr qreal kHeaderRing = 30;  // the older-pages ring
inline constexpr qreal kMaxFailWidth = 240;
inline constexpr qreal kVideoWidth = 200;
inline constexpr qreal kVideoHeight = 130;
inline constexpr qreal kTextLineHeight = 14 * 1.4;
inline constexpr qreal kQuoteLineHeight = 17;
inline constexpr qreal kQuoteBar = 2.5;
// A text bubble is at most this fraction of the window wide.
inline constexpr qreal kBubbleWidthRatio = 0.42;
// In multi-select: the check mark at the start of each row, and how far it
// moves the row's contents.
inline constexpr qreal kCheck = 20;
inline constexpr qreal kCheckColumn = 32;
}  // namespace row_metrics

// Where the parts of one chat row lie, computed the same way for painting,
// sizing and hit testing.
struct RowGeometry {
    enum class Kind { header, revoked, text, image, video };
    Kind kind = Kind::header;
    bool own = false;
    qreal height = 0;
    QRectF separator;
    QRectF highlight;
    QRectF avatar;
    QRectF name;  // others' messages in a group only
    QRectF bubble;
    QRectF quote;
    QPointF textOrigin;
    QRectF text;
    QRectF status;
    QRectF link;
    QRectF notice;
    QRectF check;  // multi-select only
    qreal maxBubbleWidth = 0;
};

}  // namespace talvek

#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>

#include "data/models/message.h"
#include "features/chat/views/row_geometry.h"

class QImage;
class QPainter;

namespace talvek {

struct TextBlock;

// The upload percentage of an image: 0 to 99, never 100 before it is done.
QString uploadPercentText(std::optional<double> progress);

// Painting of the parts of one chat row, each at the place its RowGeometry
// gives. Those that may draw a turning ring return whether they did, so the
// view keeps ticking while one is on screen; `phase` is the ring's turn.

void paintTimeLine(QPainter& p, const RowGeometry& g, const QString& time);
void paintRevokedNotice(QPainter& p, const RowGeometry& g, const QString& notice);
// The sender's name above another's message in a group, cut to its room.
void paintSenderName(QPainter& p, const RowGeometry& g, const QString& name);
void paintHighlight(QPainter& p, const RowGeometry& g);
// The multi-select mark: an empty circle, or a filled accent one with a tick.
void paintCheckMark(QPainter& p, const QRectF& box, bool checked);
void paintTextBubble(QPainter& p, const RowGeometry& g, const TextBlock& block,
                     const QList<QTextLayout::FormatRange>& selections);
// `picture` is null while it loads or after `failed`.
bool paintPictureBubble(QPainter& p, const RowGeometry& g, const Message& m, const QImage& picture,
                        bool failed, qreal phase);
void paintVideoBubble(QPainter& p, const RowGeometry& g, const Message& m);
// The status line under an own message: sending ring, failure with its
// reason (and the re-add link when the geometry has one), or the read mark
// in a one-to-one chat.
bool paintStatusLine(QPainter& p, const RowGeometry& g, const Message& m, const QString& failText,
                     bool isGroup, qreal phase);

}  // namespace talvek

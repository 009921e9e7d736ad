#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

#include "features/search/search_text.h"

class QPainter;

namespace talvek::ui {

// One line of text, cut with an ellipsis to the box, with the part of
// `range` in the accent colour and bold (as far as it is still visible).
void paintHighlightedLine(QPainter& p, const QRectF& box, const QString& text,
                          std::optional<HighlightRange> range, const QFont& font,
                          const QColor& color);

}  // namespace talvek::ui

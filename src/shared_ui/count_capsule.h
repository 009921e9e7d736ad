#pragma once

#include <QPointF>
#include <QString>

class QPainter;

namespace talvek::ui {

// The text of a count badge: the number, or "99+" from 100 on.
QString countText(qint64 count);
// A red capsule with the count in white, centred on `center`.
void paintCountCapsule(QPainter& p, const QPointF& center, const QString& text, qreal height = 16);

}  // namespace talvek::ui

#pragma once

#include <QString>

class QLineEdit;

namespace talvek {

// Lengths as a reader counts them: in code points, so an emoji or a rare
// character outside the basic plane counts once (QString::size() counts it
// twice) and a cut never leaves half of a surrogate pair.
qsizetype codePointCount(const QString& text);
// The first `max` code points of `text`.
QString leftCodePoints(const QString& text, qsizetype max);

// Keeps `field` to at most `max` code points, whatever is typed, pasted or
// set: what does not fit is dropped from the text just inserted (before the
// cursor), so a full field takes nothing more and a long paste keeps what
// fits. Replaces QLineEdit::setMaxLength, which counts UTF-16 units.
void limitCodePoints(QLineEdit* field, qsizetype max);

}  // namespace talvek

#include "features/contacts/views/friend_sections.h"

#include <QTextBoundaryFinder>

#include "features/contacts/views/han_initials.h"

namespace talvek {

QString sectionKeyOf(const QString& displayName) {
    const QString name = displayName.trimmed();
    if (name.isEmpty()) return kOtherSectionKey;
    // One user-perceived character: "É" written as E and a combining accent
    // is not the letter E.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    QString first = name.left(end > 0 ? end : 1).toUpper();
    if (first.size() == 1 && first.at(0) >= u'A' && first.at(0) <= u'Z') return first;
    // A Han character, alone or with a variation selector after it.
    const char32_t cp = first.at(0).isHighSurrogate() && first.size() > 1
                            ? QChar::surrogateToUcs4(first.at(0), first.at(1))
                            : char32_t(first.at(0).unicode());
    if (const char letter = hanInitial(cp)) return QString(QChar(letter));
    return kOtherSectionKey;
}

}  // namespace talvek

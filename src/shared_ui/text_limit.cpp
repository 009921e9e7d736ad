#include "shared_ui/text_limit.h"

#include <QLineEdit>
#include <QValidator>

namespace talvek {

namespace {

// The index of the code point that starts before `pos`.
qsizetype previousCodePoint(const QString& text, qsizetype pos) {
    --pos;
    if (pos > 0 && text.at(pos).isLowSurrogate() && text.at(pos - 1).isHighSurrogate()) --pos;
    return pos;
}

class CodePointLimit final : public QValidator {
public:
    CodePointLimit(qsizetype max, QObject* parent) : QValidator(parent), _max(max) {}

    State validate(QString& input, int& pos) const override {
        qsizetype excess = codePointCount(input) - _max;
        if (excess <= 0) return Acceptable;
        // First from the text just inserted, which ends at the cursor...
        qsizetype cursor = qBound(qsizetype(0), qsizetype(pos), input.size());
        while (excess > 0 && cursor > 0) {
            const qsizetype start = previousCodePoint(input, cursor);
            input.remove(start, cursor - start);
            cursor = start;
            --excess;
        }
        // ...then, should the cursor have been at the start, from the end.
        if (excess > 0) input = leftCodePoints(input, _max);
        pos = int(qMin(cursor, input.size()));
        return Acceptable;
    }

private:
    qsizetype _max;
};

}  // namespace

qsizetype codePointCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString leftCodePoints(const QString& text, qsizetype max) {
    qsizetype i = 0;
    for (qsizetype n = 0; n < max && i < text.size(); ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++i;
    }
    return text.left(i);
}

void limitCodePoints(QLineEdit* field, qsizetype max) {
    field->setMaxLength(32767);
    field->setValidator(new CodePointLimit(max, field));
    // The text already there obeys the limit too.
    if (codePointCount(field->text()) > max) field->setText(leftCodePoints(field->text(), max));
}

}  // namespace talvek

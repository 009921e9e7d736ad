#pragma once

#include <QLabel>
#include <QString>

namespace talvek {

// A label that shows its whole text when it fits and otherwise as many lines
// as allowed, the last one cut with an ellipsis, at the width the layout
// actually gives it (again after every resize). Asks for the width of the
// whole text but accepts less.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, int maxLines = 1);

    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }
    // Whether the text shown is cut.
    bool isElided() const { return text() != _full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString _full;
    int _maxLines;
};

// `text` laid out in `width` pixels with `font`, word-wrapped to at most
// `maxLines` lines joined by '\n', the last line cut with an ellipsis when
// the text does not fit.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace talvek

#pragma once

#include <QWidget>

class QLabel;
class QPainter;
class QPushButton;
class QRectF;

namespace talvek {

// What list screens share: their empty, error and loading states, a line of
// text cut to its width, and the accent buttons.

// The ring around a list's current row while the list has the keyboard
// focus, inside the row's rounded tile `tile`.
void paintRowFocusRing(QPainter& p, const QRectF& tile, qreal radius = 8);

// The mascot above a grey line ("暂无消息", "暂无好友", "暂无新的朋友").
class EmptyHint : public QWidget {
    Q_OBJECT
public:
    explicit EmptyHint(const QString& text, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);

private:
    QLabel* _text;
};

// An error icon, the error's text and a filled "重试" button.
class RetryView : public QWidget {
    Q_OBJECT
public:
    explicit RetryView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;
    QPushButton* retryButton() const { return _retry; }

signals:
    void retry();

private:
    QLabel* _text;
    QPushButton* _retry;
};

// One line of text cut with an ellipsis at the width it is given; the whole
// text is what a screen reader reads.
class OneLineText : public QWidget {
    Q_OBJECT
public:
    explicit OneLineText(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return _text; }
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QString _text;
    QColor _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A centred spinning ring (a list's first load).
QWidget* makeLoadingView(QWidget* parent);

// What a right-hand pane shows while nothing is chosen: the mascot above a
// grey line of text.
QWidget* makePlaceholderView(const QString& text, const QString& textObjectName, QWidget* parent);

// Accent buttons: filled teal, or outlined grey.
void styleFilledButton(QPushButton* button, int radius = 8);
void styleOutlinedButton(QPushButton* button, int radius = 8);

}  // namespace talvek

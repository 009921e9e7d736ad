#pragma once

#include <QListView>
#include <QPointer>

#include "core/async/clock.h"
#include "features/chat/views/message_delegate.h"

class QPropertyAnimation;

namespace talvek {

class ChatMessageModel;

// The scrolling history of a chat. Newest at the bottom; the view holds its
// distance from the bottom when rows above change (older pages, pictures
// that arrive), the way a list anchored at its newest message does.
class ChatListView : public QListView {
    Q_OBJECT
public:
    ChatListView(ChatMessageModel* model, MessageDelegate* delegate, QWidget* parent = nullptr);

    MessageDelegate* messageDelegate() const { return _delegate; }
    // Jumps to the bottom end (no animation).
    void scrollToNewest();
    // Scrolls the row into view with an ease-in-out animation so that it
    // sits `alignment` of the viewport above the bottom edge.
    void animateToRow(int row, qreal alignment, int durationMs);
    qreal distanceFromBottom() const { return _fromBottom; }
    bool isAnimating() const;

    // Text selected in one message, as Ctrl+C copies it.
    QString selectedText() const;
    void clearSelection();

signals:
    // Within 300 pixels of the oldest loaded message.
    void nearOldest();
    void avatarClicked(int row);
    void quoteClicked(int row);
    void imageClicked(int row);
    void videoClicked(int row);
    void reAddClicked(int row);
    void messageMenuRequested(int row, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MessageDelegate::Hit hitAt(const QPoint& pos, int* row) const;
    QRectF rowRect(int row) const;
    void onRangeChanged(int min, int max);
    void onValueChanged(int value);
    void tick();

    ChatMessageModel* _model;
    MessageDelegate* _delegate;
    qreal _fromBottom = 0;
    bool _adjusting = false;
    int _pressRow = -1;
    MessageDelegate::Hit _pressHit = MessageDelegate::Hit::none;
    bool _selecting = false;
    QPropertyAnimation* _scrollAnim;
    Timer _ticker;
    qreal _phase = 0;
};

}  // namespace talvek

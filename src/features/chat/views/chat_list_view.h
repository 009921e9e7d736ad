#pragma once

#include <QListView>
#include <QPointer>

#include <utility>

#include "core/async/clock.h"
#include "features/chat/views/message_delegate.h"

class QPropertyAnimation;

namespace talvek {

class ChatMessageModel;

// The scrolling history of a chat. Newest at the bottom. Rows are measured
// (their texts laid out) as they come near the screen; the rest keep an
// estimated height. Whenever rows change height (measured, older pages,
// pictures that arrive) the row at the top of the viewport stays put, or
// the bottom end while the list sits there.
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

    // Measures rows first..last that still have an estimated height and
    // places the rows again, keeping the anchor.
    void measureRows(int first, int last);

    // The message the keyboard is on: marked while the list has the focus,
    // moved by the arrows, opened by the menu key or Shift+F10 (its menu)
    // and Enter (its picture or video). Empty before the keyboard came.
    QString focusedMessageId() const { return _focusedId; }
    int focusedRow() const;
    void setFocusedRow(int row);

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
    // Multi-select: a message row was tapped.
    void selectionToggled(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    // Measures the rows on screen and half a viewport either side; returns
    // whether rows moved.
    bool measureAroundViewport();
    // Rows first..last widened by `margin` pixels above and below.
    std::pair<int, int> rowsAround(int first, int last, int margin) const;
    void captureAnchor();
    void restoreAnchor();
    // The scroll value that puts the row's lower edge `alignment` of the
    // viewport above the bottom edge.
    int scrollTargetFor(int row, qreal alignment) const;
    void onAnimationFinished();
    MessageDelegate::Hit hitAt(const QPoint& pos, int* row) const;
    QRectF rowRect(int row) const;
    void onValueChanged(int value);
    void tick();

    ChatMessageModel* _model;
    MessageDelegate* _delegate;
    qreal _fromBottom = 0;
    // The top row on screen and how far the viewport's top is into it.
    QString _anchorId;
    int _anchorOffset = 0;
    bool _adjusting = false;
    bool _measuring = false;
    bool _inPaint = false;
    // The message a running jump goes to, and where it lands.
    QString _jumpId;
    qreal _jumpAlignment = 0;
    int _pressRow = -1;
    MessageDelegate::Hit _pressHit = MessageDelegate::Hit::none;
    bool _selecting = false;
    QString _focusedId;
    // The ring shows where the keyboard went, not where a click landed.
    bool _keyboardMark = false;
    QPropertyAnimation* _scrollAnim = nullptr;
    Timer _ticker;
    qreal _phase = 0;
};

}  // namespace talvek

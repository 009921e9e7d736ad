/*
 * Shows the chat as a list whose rows are measured only when they come near the viewport.
 * Measuring changes heights, so the view remembers an anchor, the message at the top with its
 * offset, plus the distance from the bottom, and puts the scroll position back after each layout.
 * While _adjusting is set, changes of the scroll bar are the view's own and leave the anchor
 * alone; other changes capture it anew. Mouse and keyboard input ends in signals for the owner,
 * and the text selection is kept in the delegate.
 */
#include "features/chat/views/chat_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <cmath>

#include "features/chat/views/chat_message_model.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"

namespace talvek {

ChatListView::ChatListView(ChatMessageModel* model, MessageDelegate* delegate, QWidget* parent)
    : QListView(parent), _model(model), _delegate(delegate) {
    setModel(model);
    setItemDelegate(delegate);
    // The anchor and jump arithmetic works in pixels, so the scroll bar has to count pixels, not
    // rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab reaches the messages; a click focuses them too.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves would arrive only with a button held, and the cursor could not
    // change on hover.
    setMouseTracking(true);
    setAutoScroll(false);
    setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(theme::kSurface.name()));
    verticalScrollBar()->setSingleStep(30);
    // The animation drives the scroll bar itself, so its steps pass through onValueChanged() like
    // the user's scrolling and the rows on the way get measured.
    _scrollAnim = new QPropertyAnimation(verticalScrollBar(), "value", this);
    connect(_scrollAnim, &QAbstractAnimation::finished, this, &ChatListView::onAnimationFinished);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatListView::onValueChanged);
    connect(delegate, &MessageDelegate::rowImageArrived, this, [this](int row) {
        // A picture may change its bubble's size: lay out again.
        if (row >= 0 && row < _model->rowCount())
            emit _delegate->sizeHintChanged(_model->index(row));
        viewport()->update();
    });
}

bool ChatListView::isAnimating() const {
    return _scrollAnim && _scrollAnim->state() == QAbstractAnimation::Running;
}

void ChatListView::updateGeometries() {
    // The old value is put back instead of false, because this also runs inside measureRows(),
    // which still needs the flag set. The base class may change the bar's range and with it the
    // value, and that must not count as scrolling.
    const bool adjusting = _adjusting;
    _adjusting = true;
    QListView::updateGeometries();
    _adjusting = adjusting;
    if (!_scrollAnim) return;  // still being built
    // Rows were placed again: keep what the user reads where it was.
    if (isAnimating()) {
        // During a jump, restoring the anchor would pull against the animation. Only its end is
        // moved to where the target row lies now; if the message is gone, the old end stays.
        const int row = _model->rowOf(_jumpId);
        if (row >= 0) _scrollAnim->setEndValue(scrollTargetFor(row, _jumpAlignment));
        return;
    }
    restoreAnchor();
}

void ChatListView::captureAnchor() {
    const int rows = _model->rowCount();
    if (rows <= ChatMessageModel::kHeaderRows) {
        _anchorId.clear();
        return;
    }
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    // The older-pages row changes height on its own: anchor to the oldest
    // message below it instead.
    const int row = qBound(ChatMessageModel::kHeaderRows,
                           top.isValid() ? top.row() : ChatMessageModel::kHeaderRows, rows - 1);
    // The bound above keeps the row on a message, which this dereference relies on.
    _anchorId = _model->messageAt(row)->id;
    // How far the row's top lies above the viewport: a top of -30 gives an offset of 30.
    _anchorOffset = -visualRect(_model->index(row)).top();
}

void ChatListView::restoreAnchor() {
    if (_model->rowCount() <= ChatMessageModel::kHeaderRows) return;
    QScrollBar* bar = verticalScrollBar();
    const bool adjusting = _adjusting;
    _adjusting = true;
    const int row = _model->rowOf(_anchorId);
    // At the very bottom the view sticks there: with a distance of 0 and a maximum that grows from
    // 1000 to 1200, it goes to 1200. The distance from the bottom also serves when the anchor
    // message is gone.
    if (_fromBottom <= 0 || row < 0) {
        bar->setValue(qMax(0, bar->maximum() - int(std::lround(_fromBottom))));
    } else {
        // Adding the scroll value turns the viewport position into one in the content. A row at
        // 200 with the bar at 500 lies at 700; with an offset of 30 the bar goes to 730 and the
        // row's top is at -30 again.
        const int top = visualRect(_model->index(row)).top() + bar->value();
        bar->setValue(qBound(0, top + _anchorOffset, bar->maximum()));
        // Rows below the anchor may have changed height too, so the distance is taken anew.
        _fromBottom = bar->maximum() - bar->value();
    }
    _adjusting = adjusting;
}

void ChatListView::onValueChanged(int value) {
    if (!_adjusting) {
        _fromBottom = verticalScrollBar()->maximum() - value;
        // The anchor must be taken before measuring, since the layout that follows a measurement
        // restores the position from it.
        captureAnchor();
        measureAroundViewport();
    }
    // This is emitted for the view's own adjustments too, and again on each change within 300
    // pixels of the top, so the receiver must cope with repeats.
    if (value <= 300 && _model->rowCount() > ChatMessageModel::kHeaderRows) emit nearOldest();
}

// Widens the range row by row until the margin is filled on both sides or the list ends. With a
// margin of 400 and rows 150 high, three rows are added on each side. The heights are the current
// ones, which may still be estimates.
std::pair<int, int> ChatListView::rowsAround(int first, int last, int margin) const {
    const int rows = _model->rowCount();
    int above = 0;
    while (first > 0 && above < margin) above += visualRect(_model->index(--first)).height();
    int below = 0;
    while (last < rows - 1 && below < margin) below += visualRect(_model->index(++last)).height();
    return {first, last};
}

void ChatListView::measureRows(int first, int last) {
    // A nested call is turned away, as it would place the rows again while this loop is still
    // going through them.
    if (_measuring) return;
    _measuring = true;
    const qreal width = viewport()->width();
    const qreal windowWidth = window()->width();
    bool changed = false;
    for (int row = qMax(0, first); row <= qMin(last, _model->rowCount() - 1); ++row) {
        // The loop goes on after the first change, so one layout serves the whole range.
        if (_delegate->measure(row, width, windowWidth)) changed = true;
    }
    if (changed) {
        // Every row is placed again (estimated ones cost little); the
        // anchor is restored once the rows have their places.
        const bool adjusting = _adjusting;
        _adjusting = true;
        doItemsLayout();
        _adjusting = adjusting;
    }
    _measuring = false;
}

// Measures the rows on screen and half a viewport beyond them on each side. Returns true if that
// moved the content, so that a paint in progress knows it has to be followed by another.
bool ChatListView::measureAroundViewport() {
    if (_measuring || !isVisible() || _model->rowCount() == 0) return false;
    // A pending layout is done first; otherwise the row positions asked for below would be out of
    // date.
    executeDelayedItemsLayout();
    const int height = viewport()->height();
    bool moved = false;
    // Rows that slide into view once others are measured are measured too.
    for (int pass = 0; pass < 3; ++pass) {
        const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
        const QModelIndex bottom = indexAt(QPoint(viewport()->width() / 2, height - 1));
        const int first = top.isValid() ? top.row() : 0;
        // No row at the lower edge means the content is shorter than the viewport, so the range
        // runs to the last row.
        const int last = bottom.isValid() ? bottom.row() : _model->rowCount() - 1;
        const auto [from, to] = rowsAround(first, last, height / 2);
        bool pending = false;
        for (int row = from; row <= to && !pending; ++row) {
            pending = !_delegate->isMeasured(row, viewport()->width(), window()->width());
        }
        // Usually ends here on the first pass. The limit of three keeps rows that go on changing
        // from holding up the view.
        if (!pending) break;
        const int before = verticalScrollBar()->value();
        const QRect firstRect = visualRect(_model->index(first));
        measureRows(from, to);
        // Both are compared because the scroll value can stay the same while the first row changes
        // its place or height.
        moved = moved || verticalScrollBar()->value() != before ||
                visualRect(_model->index(first)) != firstRect;
    }
    return moved;
}

void ChatListView::scrollToNewest() {
    _scrollAnim->stop();
    _jumpId.clear();
    // Set before the layout, so that restoreAnchor() already holds the view at the bottom while
    // heights change.
    _fromBottom = 0;
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // Called directly because setValue() emits nothing when the bar is already at its maximum.
    measureAroundViewport();
}

int ChatListView::scrollTargetFor(int row, qreal alignment) const {
    const QRect r = visualRect(_model->index(row));
    // A row without a place leaves the scroll position as it is.
    if (!r.isValid()) return verticalScrollBar()->value();
    // The row's lower edge sits `alignment` of the viewport above the
    // bottom edge.
    const int rowBottomInContent = r.bottom() + verticalScrollBar()->value();
    // With a viewport of 800, an alignment of 0.25 and a row ending at 2000, the target is 2000 -
    // 600 = 1400; the row then ends at 600, which is 200 above the lower edge. Near either end of
    // the chat the bound wins over the alignment.
    const int target = rowBottomInContent - int(viewport()->height() * (1.0 - alignment));
    return qBound(0, target, verticalScrollBar()->maximum());
}

void ChatListView::animateToRow(int row, qreal alignment, int durationMs) {
    executeDelayedItemsLayout();
    if (!visualRect(_model->index(row)).isValid()) return;
    // The target and its neighbours get their real heights first, so the
    // jump lands on the row itself; rows passed on the way are measured as
    // they come near and the end is corrected for them.
    const auto [from, to] = rowsAround(row, row, viewport()->height());
    measureRows(from, to);
    const Message* m = _model->messageAt(row);
    // The id is kept, not the row number, because rows may be added or removed while the animation
    // runs.
    _jumpId = m ? m->id : QString();
    _jumpAlignment = alignment;
    _scrollAnim->stop();
    _scrollAnim->setDuration(durationMs);
    _scrollAnim->setEasingCurve(QEasingCurve::InOutCubic);
    _scrollAnim->setStartValue(verticalScrollBar()->value());
    _scrollAnim->setEndValue(scrollTargetFor(row, alignment));
    _scrollAnim->start();
}

void ChatListView::onAnimationFinished() {
    // The rows reached last may get their real heights only now. The target is therefore worked
    // out once more, and a remaining difference is closed in one step.
    measureAroundViewport();
    const int row = _model->rowOf(_jumpId);
    _jumpId.clear();
    if (row < 0) return;
    const int target = scrollTargetFor(row, _jumpAlignment);
    if (verticalScrollBar()->value() != target) verticalScrollBar()->setValue(target);
}

QRectF ChatListView::rowRect(int row) const {
    return QRectF(visualRect(_model->index(row)));
}

// The row is set in every case, to -1 where there is none, so callers can look it up and test the
// message for null.
MessageDelegate::Hit ChatListView::hitAt(const QPoint& pos, int* row) const {
    const QModelIndex index = indexAt(pos);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid()) return MessageDelegate::Hit::none;
    return _delegate->hitTest(index.row(), rowRect(index.row()), window()->width(), pos);
}

void ChatListView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    int row = -1;
    const auto hit = hitAt(event->position().toPoint(), &row);
    // The arrows go on from the message clicked.
    if (const Message* clicked = _model->messageAt(row)) _focusedId = clicked->id;
    // The ring belongs to the keyboard; a click takes it away but keeps the message as the place
    // to go on from.
    if (_keyboardMark) {
        _keyboardMark = false;
        viewport()->update();
    }
    if (_model->selecting()) {
        // Only taps that choose rows; no menu, no text selection.
        _pressRow = event->button() == Qt::LeftButton ? row : -1;
        // The release is compared with this, so while rows are being chosen a tap counts only
        // where the hit test reports none.
        _pressHit = MessageDelegate::Hit::none;
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (row >= ChatMessageModel::kHeaderRows) {
            emit messageMenuRequested(row, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    _pressRow = row;
    _pressHit = hit;
    // Any left press drops the old selection, so a click beside the text is enough to clear it.
    clearSelection();
    if (hit == MessageDelegate::Hit::text) {
        const Message* m = _model->messageAt(row);
        const int pos =
            _delegate->textPositionAt(row, rowRect(row), window()->width(), event->position());
        // Starts as an empty range at the press; dragging moves only its cursor end.
        _delegate->setSelection(TextSelection{m->id, pos, pos});
        _selecting = true;
    }
}

void ChatListView::mouseMoveEvent(QMouseEvent* event) {
    int row = -1;
    const auto hit = hitAt(event->position().toPoint(), &row);
    if (_selecting && (event->buttons() & Qt::LeftButton)) {
        TextSelection s = _delegate->selection();
        // Measured against the row that was pressed, so the selection stays in that message when
        // the pointer leaves it.
        s.cursor = _delegate->textPositionAt(_pressRow, rowRect(_pressRow), window()->width(),
                                             event->position());
        _delegate->setSelection(s);
        viewport()->update();
        return;
    }
    if (_model->selecting()) {
        if (row >= ChatMessageModel::kHeaderRows) {
            viewport()->setCursor(Qt::PointingHandCursor);
        } else {
            viewport()->unsetCursor();
        }
        return;
    }
    switch (hit) {
        case MessageDelegate::Hit::text:
            viewport()->setCursor(Qt::IBeamCursor);
            break;
        case MessageDelegate::Hit::none:
            viewport()->unsetCursor();
            break;
        default:
            viewport()->setCursor(Qt::PointingHandCursor);
    }
}

void ChatListView::mouseReleaseEvent(QMouseEvent* event) {
    _selecting = false;
    if (event->button() != Qt::LeftButton) return;
    int row = -1;
    const auto hit = hitAt(event->position().toPoint(), &row);
    // A click needs press and release on the same part of the same row. Pressing on an avatar and
    // letting go on a quote does nothing.
    if (row != _pressRow || hit != _pressHit) return;
    if (_model->selecting()) {
        if (row >= ChatMessageModel::kHeaderRows) emit selectionToggled(row);
        return;
    }
    switch (hit) {
        case MessageDelegate::Hit::avatar:
            emit avatarClicked(row);
            break;
        case MessageDelegate::Hit::quote:
            emit quoteClicked(row);
            break;
        case MessageDelegate::Hit::image:
            emit imageClicked(row);
            break;
        case MessageDelegate::Hit::video:
            emit videoClicked(row);
            break;
        case MessageDelegate::Hit::link:
            emit reAddClicked(row);
            break;
        default:
            break;
    }
}

void ChatListView::mouseDoubleClickEvent(QMouseEvent* event) {
    int row = -1;
    if (event->button() == Qt::LeftButton &&
        hitAt(event->position().toPoint(), &row) == MessageDelegate::Hit::text) {
        // A double click selects the whole message text.
        const Message* m = _model->messageAt(row);
        const int length = int((m->content.isEmpty() ? QString() : m->content).size());
        _delegate->setSelection(TextSelection{m->id, 0, length});
        viewport()->update();
        return;
    }
    // Qt sends the second press of a quick pair as a double click. Passing it on keeps fast clicks
    // working, for example when the same row is ticked and unticked.
    mousePressEvent(event);
}

int ChatListView::focusedRow() const {
    // Looked up by id each time, so the focus follows its message when older ones are inserted
    // above.
    return _focusedId.isEmpty() ? -1 : _model->rowOf(_focusedId);
}

void ChatListView::setFocusedRow(int row) {
    const Message* m = _model->messageAt(row);
    if (!m) return;
    _focusedId = m->id;
    _keyboardMark = true;
    const QModelIndex index = _model->index(row);
    // The item a screen reader follows.
    setCurrentIndex(index);
    // Scrolls only if some part of the row is out of view, so stepping through visible messages
    // keeps the chat still.
    if (!viewport()->rect().contains(visualRect(index))) scrollTo(index);
    viewport()->update();
}

void ChatListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        // With nothing selected the clipboard keeps its content.
        if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
        return;
    }
    const int count = _model->rowCount();
    const int first = ChatMessageModel::kHeaderRows;
    const int row = focusedRow();
    const int key = event->key();
    // The keypad flag is removed because the test for Shift+F10 below needs an exact match.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (count <= first) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // From nowhere, the arrows start at the newest message.
            const int to = row < first ? count - 1 : row + (key == Qt::Key_Up ? -1 : 1);
            // At either end the arrow stays on the same message instead of leaving the list or
            // landing on the older-pages row.
            setFocusedRow(qBound(first, to, count - 1));
            return;
        }
        case Qt::Key_Home:
        case Qt::Key_End:
            setFocusedRow(key == Qt::Key_Home ? first : count - 1);
            return;
        default:
            break;
    }
    const Message* m = _model->messageAt(row);
    const bool menuKey = key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (m && menuKey) {
        if (_model->selecting()) return;
        const QRect box = visualRect(_model->index(row));
        // A key press has no pointer position, so the menu opens at the middle of the row.
        emit messageMenuRequested(row, viewport()->mapToGlobal(box.center()));
        return;
    }
    const bool activate = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Repeats of a held key are left out, or the row would be ticked and unticked in turn.
    if (m && activate && !event->isAutoRepeat()) {
        if (_model->selecting()) {
            emit selectionToggled(row);
        } else if (key != Qt::Key_Space && m->type == MessageType::image) {
            emit imageClicked(row);
        } else if (key != Qt::Key_Space && m->type == MessageType::video) {
            emit videoClicked(row);
        }
        // The key counts as handled even if the message has nothing to open. Space only ticks rows
        // and opens nothing.
        return;
    }
    QListView::keyPressEvent(event);
}

void ChatListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Coming by the keyboard, it lands on the newest message on screen.
    const bool keyboard =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (keyboard && focusedRow() < ChatMessageModel::kHeaderRows &&
        _model->rowCount() > ChatMessageModel::kHeaderRows) {
        // This is the last row of the model; setFocusedRow() scrolls to it if needed.
        setFocusedRow(_model->rowCount() - 1);
    } else if (keyboard) {
        _keyboardMark = true;
    }
    viewport()->update();
}

void ChatListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

QString ChatListView::selectedText() const {
    const TextSelection& s = _delegate->selection();
    if (s.isEmpty()) return {};
    const int row = _model->rowOf(s.messageId);
    const Message* m = _model->messageAt(row);
    // The selection holds only an id, so a message that has since left the model gives an empty
    // text.
    if (!m) return {};
    return m->content.mid(s.start(), s.end() - s.start());
}

void ChatListView::clearSelection() {
    // Tests the id, not the range: a plain click on text leaves an empty range that still names
    // its message.
    if (_delegate->selection().messageId.isEmpty()) return;
    _delegate->setSelection({});
    viewport()->update();
}

void ChatListView::paintEvent(QPaintEvent* event) {
    // Rows on screen are measured before they are drawn (normally already
    // done when the scroll position changed).
    _inPaint = true;
    const bool moved = measureAroundViewport();
    _inPaint = false;
    // Must come before the rows are drawn. The delegate reports after the paint whether a turning
    // ring was among them, and that decides about the ticker below.
    _delegate->resetSpinnerFlag();
    _model->setNow(viewClock(this).now());
    QListView::paintEvent(event);
    // The message the keyboard is on: a ring around its row.
    const int focused = focusedRow();
    if (hasFocus() && _keyboardMark && focused >= ChatMessageModel::kHeaderRows) {
        // Created after the base class has painted, so the ring lies on top of the row.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::kSeed, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(visualRect(_model->index(focused))).adjusted(4, 2, -4, -2), 8, 8);
    }
    // Rows moved under a partial paint: draw the rest next frame.
    if (moved) viewport()->update();
    // Rings keep turning while one is on screen.
    if (_delegate->paintedSpinner() && !_ticker) {
        _ticker = viewClock(this).periodic(50, this, [this] { tick(); });
    }
}

void ChatListView::tick() {
    // The last paint drew no ring, so the ticking ends here. A later paint that draws one starts a
    // new ticker.
    if (!_delegate->paintedSpinner()) {
        _ticker.reset();
        return;
    }
    // Twenty steps of 0.05 make one full turn; fmod() then takes the phase back to the start.
    _phase = std::fmod(_phase + 0.05, 1.0);
    _delegate->setPhase(_phase);
    viewport()->update();
}

void ChatListView::scrollContentsBy(int dx, int dy) {
    // Rows placed again during a paint are drawn by that paint; moving the
    // pixels already on screen would draw them twice.
    if (_inPaint) return;
    QListView::scrollContentsBy(dx, dy);
}

void ChatListView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    // Off screen, the chat keeps no text layouts; rows are measured again
    // when it comes back.
    _delegate->dropLayouts();
}

void ChatListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Text bubbles follow the window's width: lay out again.
    scheduleDelayedItemsLayout();
}

}  // namespace talvek

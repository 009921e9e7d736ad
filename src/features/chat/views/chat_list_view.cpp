#include "features/chat/views/chat_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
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
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAutoScroll(false);
    setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(theme::kSurface.name()));
    verticalScrollBar()->setSingleStep(30);
    _scrollAnim = new QPropertyAnimation(verticalScrollBar(), "value", this);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ChatListView::onRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatListView::onValueChanged);
    connect(delegate, &MessageDelegate::rowImageArrived, this, [this](int row) {
        // A picture may change its bubble's size: lay out again.
        if (row >= 0 && row < _model->rowCount())
            emit _delegate->sizeHintChanged(_model->index(row));
        viewport()->update();
    });
}

bool ChatListView::isAnimating() const {
    return _scrollAnim->state() == QAbstractAnimation::Running;
}

void ChatListView::onRangeChanged(int, int max) {
    if (isAnimating()) return;
    // Rows above changed height or arrived: keep the same distance from the
    // bottom, so what the user reads stays put.
    _adjusting = true;
    verticalScrollBar()->setValue(qMax(0, max - int(std::lround(_fromBottom))));
    _adjusting = false;
}

void ChatListView::onValueChanged(int value) {
    if (!_adjusting) _fromBottom = verticalScrollBar()->maximum() - value;
    if (value <= 300 && _model->rowCount() > ChatMessageModel::kHeaderRows) emit nearOldest();
}

void ChatListView::scrollToNewest() {
    _scrollAnim->stop();
    _fromBottom = 0;
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ChatListView::animateToRow(int row, qreal alignment, int durationMs) {
    executeDelayedItemsLayout();
    const QRect r = visualRect(_model->index(row));
    if (!r.isValid()) return;
    const int viewportHeight = viewport()->height();
    // The row's lower edge sits `alignment` of the viewport above the
    // bottom edge.
    const int rowBottomInContent = r.bottom() + verticalScrollBar()->value();
    int target = rowBottomInContent - int(viewportHeight * (1.0 - alignment));
    target = qBound(0, target, verticalScrollBar()->maximum());
    _scrollAnim->stop();
    _scrollAnim->setDuration(durationMs);
    _scrollAnim->setEasingCurve(QEasingCurve::InOutCubic);
    _scrollAnim->setStartValue(verticalScrollBar()->value());
    _scrollAnim->setEndValue(target);
    _scrollAnim->start();
}

QRectF ChatListView::rowRect(int row) const {
    return QRectF(visualRect(_model->index(row)));
}

MessageDelegate::Hit ChatListView::hitAt(const QPoint& pos, int* row) const {
    const QModelIndex index = indexAt(pos);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid()) return MessageDelegate::Hit::none;
    return _delegate->hitTest(index.row(), rowRect(index.row()), window()->width(), pos);
}

void ChatListView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    int row = -1;
    const auto hit = hitAt(event->position().toPoint(), &row);
    if (event->button() == Qt::RightButton) {
        if (row >= ChatMessageModel::kHeaderRows) {
            emit messageMenuRequested(row, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    _pressRow = row;
    _pressHit = hit;
    clearSelection();
    if (hit == MessageDelegate::Hit::text) {
        const Message* m = _model->messageAt(row);
        const int pos =
            _delegate->textPositionAt(row, rowRect(row), window()->width(), event->position());
        _delegate->setSelection(TextSelection{m->id, pos, pos});
        _selecting = true;
    }
}

void ChatListView::mouseMoveEvent(QMouseEvent* event) {
    int row = -1;
    const auto hit = hitAt(event->position().toPoint(), &row);
    if (_selecting && (event->buttons() & Qt::LeftButton)) {
        TextSelection s = _delegate->selection();
        s.cursor = _delegate->textPositionAt(_pressRow, rowRect(_pressRow), window()->width(),
                                             event->position());
        _delegate->setSelection(s);
        viewport()->update();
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
    if (row != _pressRow || hit != _pressHit) return;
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
    mousePressEvent(event);
}

void ChatListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
        return;
    }
    QListView::keyPressEvent(event);
}

QString ChatListView::selectedText() const {
    const TextSelection& s = _delegate->selection();
    if (s.isEmpty()) return {};
    const int row = _model->rowOf(s.messageId);
    const Message* m = _model->messageAt(row);
    if (!m) return {};
    return m->content.mid(s.start(), s.end() - s.start());
}

void ChatListView::clearSelection() {
    if (_delegate->selection().messageId.isEmpty()) return;
    _delegate->setSelection({});
    viewport()->update();
}

void ChatListView::paintEvent(QPaintEvent* event) {
    _delegate->resetSpinnerFlag();
    _delegate->setNow(viewClock(this).now());
    QListView::paintEvent(event);
    // Rings keep turning while one is on screen.
    if (_delegate->paintedSpinner() && !_ticker) {
        _ticker = viewClock(this).periodic(50, this, [this] { tick(); });
    }
}

void ChatListView::tick() {
    if (!_delegate->paintedSpinner()) {
        _ticker.reset();
        return;
    }
    _phase = std::fmod(_phase + 0.05, 1.0);
    _delegate->setPhase(_phase);
    viewport()->update();
}

void ChatListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Text bubbles follow the window's width: lay out again.
    scheduleDelayedItemsLayout();
}

}  // namespace talvek

/*
 * Turns raw mouse and key input into the rowClicked and rowMenuRequested signals while leaving the
 * selection alone. A left press stores its row in _pressedRow and the release compares against it,
 * so a click counts only when both land on the same row. Keys other than Enter go on to QListView,
 * which moves the current row.
 */
#include "features/conversations/views/conversation_list_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace talvek {

ConversationListView::ConversationListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::StrongFocus);
}

QItemSelectionModel::SelectionFlags ConversationListView::selectionCommand(const QModelIndex&,
                                                                           const QEvent*) const {
    // Moving the current row never selects (opens) it.
    return QItemSelectionModel::NoUpdate;
}

void ConversationListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current.isValid()) {
                emit rowClicked(current.row());
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

// A mouse-triggered context event is dropped here because the right press has already asked for
// the menu.
void ConversationListView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key (or Shift+F10): the current row's menu, over the row.
    if (event->reason() != QContextMenuEvent::Keyboard || !currentIndex().isValid()) return;
    const QRect row = visualRect(currentIndex());
    emit rowMenuRequested(currentIndex().row(),
                          viewport()->mapToGlobal(QPoint(row.left() + 24, row.center().y())));
}

// QListView's own handler is not called, so a press neither moves the current row nor starts a
// drag.
void ConversationListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (index.isValid()) emit rowMenuRequested(index.row(), event->globalPosition().toPoint());
        return;
    }
    // Parsed as (left && valid) ? row : -1, so a press on empty space forgets the earlier row.
    // Pressing row 3 and releasing on row 4 emits nothing.
    _pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
}

void ConversationListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == _pressedRow) {
        emit rowClicked(index.row());
    }
    _pressedRow = -1;
}

void ConversationListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double click in place of the second press; without this the second release would
    // find -1 and emit nothing.
    mousePressEvent(event);
}

}  // namespace talvek

#include "features/conversations/views/conversation_list_view.h"

#include <QMouseEvent>

namespace talvek {

void _ConversationListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (index.isValid()) emit rowMenuRequested(index.row(), event->globalPosition().toPoint());
        return;
    }
    _pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
}

void _ConversationListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == _pressedRow) {
        emit rowClicked(index.row());
    }
    _pressedRow = -1;
}

void _ConversationListView::mouseMoveEvent(QMouseEvent* event) {
    // No drag selection: the rows are not items one selects with the mouse.
    QAbstractItemView::mouseMoveEvent(event);
}

void _ConversationListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}
}  // namespace talvek

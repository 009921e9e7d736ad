#pragma once

#include <QListView>

namespace talvek {

// The list of conversation tiles: a primary click on a tile opens it, a
// secondary click asks for its menu; rows are not selected with the mouse.
class _ConversationListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

signals:
    void rowClicked(int row);
    void rowMenuRequested(int row, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int _pressedRow = -1;
};

}  // namespace talvek

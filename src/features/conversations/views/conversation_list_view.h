#pragma once

#include <QListView>

namespace talvek {

// The list of conversation tiles. A tile opens with a primary click, with
// Enter on the current row (the arrows only move the current row), and when
// its row is selected from outside, as a screen reader's row action does; a
// secondary click or the menu key asks for its menu. Neither the mouse nor
// the arrows select rows: the selection is the open conversation, set by the
// pane.
class ConversationListView : public QListView {
    Q_OBJECT
public:
    explicit ConversationListView(QWidget* parent = nullptr);

signals:
    void rowClicked(int row);
    void rowMenuRequested(int row, const QPoint& globalPos);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int _pressedRow = -1;
};

}  // namespace talvek

#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "data/models/friend.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class DialogOverlay;
class Graph;
namespace ui {
class Spinner;
}

// The name a group gets when none is typed: the first three of the picked
// friends' names joined with "、", cut to 20 characters (code points, so an
// emoji is never halved) with "…" after a cut.
QString defaultGroupName(const QList<Friend>& picked);

// One friend of the picker: a check circle, the avatar and the name. A
// click toggles the friend's place in the selection.
class FriendPickRow : public QAbstractButton {
    Q_OBJECT
public:
    FriendPickRow(Graph& graph, const Friend& person, QWidget* parent = nullptr);
    const Friend& person() const { return _person; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Friend _person;
    bool _hover = false;
};

// "创建群聊": friends picked on the left, the selection, an optional name
// and the confirm button on the right. Created groups open in the chats tab.
class CreateGroupDialog : public QWidget {
    Q_OBJECT
public:
    CreateGroupDialog(Graph& graph, DialogOverlay* overlay);
    // Opens the dialog over `context`'s window.
    static CreateGroupDialog* open(Graph& graph, QWidget* context);

    enum class Shows { loading, error, picker };
    Shows shows() const;
    QString errorText() const;
    QLineEdit* searchField() const { return _search; }
    QLineEdit* nameField() const { return _name; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }
    QString countText() const;
    // The rows shown in the picker, in the friend list's order.
    QList<FriendPickRow*> rows() const;
    // The names of the selected cells shown on the right.
    QStringList cellNames() const;
    // Ids in the order they were ticked.
    const QStringList& selectedIds() const { return _selected; }
    bool isSubmitting() const { return _submitting; }

    void toggle(const QString& friendId);
    QCoro::Task<> confirm();
    void close();

private:
    void rebuild();
    void rebuildPicker();
    void rebuildSelection();
    void setSubmitting(bool submitting);
    QList<Friend> friends() const;

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    QStackedWidget* _stack;
    QLabel* _error;
    QLineEdit* _search;
    QStackedWidget* _pickerStack;
    QWidget* _rowsBox;
    QVBoxLayout* _rowsColumn;
    QLabel* _count;
    QLineEdit* _name;
    QStackedWidget* _selectionStack;
    QWidget* _cellsBox;
    QGridLayout* _cells;
    QPushButton* _cancel;
    QPushButton* _confirm;
    ui::Spinner* _spinner;

    QString _searchText;
    QStringList _selected;
    bool _submitting = false;
    // Declared last: it goes first, before what its callback touches.
    Subscription _friendsWatch;
};

}  // namespace talvek

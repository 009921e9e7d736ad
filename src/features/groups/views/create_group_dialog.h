#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "data/models/friend.h"
#include "features/groups/views/friend_picker.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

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
    QLineEdit* searchField() const;
    QLineEdit* nameField() const { return _name; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }
    QString countText() const;
    // The rows shown in the picker, in the friend list's order.
    QList<FriendPickRow*> rows() const;
    // The names of the selected cells shown on the right.
    QStringList cellNames() const;
    // Ids in the order they were ticked.
    const QStringList& selectedIds() const { return _picker->selected(); }
    bool isSubmitting() const { return _submitting; }

    void toggle(const QString& friendId);
    QCoro::Task<> confirm();
    void close();

private:
    void rebuild();
    void rebuildSelection();
    void setSubmitting(bool submitting);
    QList<Friend> friends() const;

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    QStackedWidget* _stack;
    QLabel* _error;
    FriendPicker* _picker;
    QLabel* _count;
    QLineEdit* _name;
    QStackedWidget* _selectionStack;
    QWidget* _cellsBox;
    QGridLayout* _cells;
    QPushButton* _cancel;
    QPushButton* _confirm;
    ui::Spinner* _spinner;

    bool _submitting = false;
    // Declared last: it goes first, before what its callback touches.
    Subscription _friendsWatch;
};

}  // namespace talvek

#pragma once

#include <QWidget>

#include <vector>

#include "core/graph/subscription.h"

class QLineEdit;
class QStackedWidget;

namespace talvek {

class AvatarPainter;
class EmptyHint;
class FriendListModel;
class FriendListView;
class Graph;
class NewFriendEntry;
class RetryView;
namespace ui {
class IconButton;
}

// The contacts tab's left pane: the search field and its "+" button, the
// new-friends entry and the friend list in letter sections. It keeps no
// state: the search text, the selection and the right pane's page are the
// contacts providers, so the tab looks the same when the user comes back.
class ContactsListPane : public QWidget {
    Q_OBJECT
public:
    explicit ContactsListPane(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { loading, error, empty, list };
    Shows shows() const;
    QLineEdit* searchField() const { return _search; }
    ui::IconButton* addButton() const { return _add; }
    NewFriendEntry* newFriendEntry() const { return _entry; }
    FriendListModel* model() const { return _model; }
    FriendListView* listView() const { return _list; }
    RetryView* retryView() const { return _error; }
    EmptyHint* emptyHint() const { return _empty; }

    // A click on the new-friends entry: show its page and reload the requests.
    void openNewFriends();
    // A click on a friend's tile: show that friend's card.
    void openRow(int row);

signals:
    // The "+" beside the search field: the add-friend dialog.
    void addFriendRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    Graph& _graph;
    QLineEdit* _search;
    ui::IconButton* _add;
    NewFriendEntry* _entry;
    QStackedWidget* _stack;
    RetryView* _error;
    EmptyHint* _empty;
    FriendListModel* _model;
    FriendListView* _list;
    AvatarPainter* _avatars;
    std::vector<Subscription> _watches;  // last: they end first
};

}  // namespace talvek

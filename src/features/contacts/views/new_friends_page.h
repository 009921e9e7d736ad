#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "core/graph/subscription.h"

#include <qcoro/qcorotask.h>

#include "data/models/friend.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class EmptyHint;
class Graph;
class RetryView;

// One received request: the sender, the message and, on the right, what can
// be done with it: "拒绝" and "同意" while it waits, "已添加" or "已拒绝"
// once decided, a ring while the decision is being sent.
class RequestTile : public QWidget {
    Q_OBJECT
public:
    RequestTile(Graph& graph, const FriendRequest& request, QWidget* parent = nullptr);
    const FriendRequest& request() const { return _request; }
    // The same request as reloaded (its status may have changed).
    void setRequest(const FriendRequest& request);
    bool busy() const { return _busy; }
    QPushButton* acceptButton() const { return _accept; }
    QPushButton* rejectButton() const { return _reject; }
    // What the action area shows: "buttons", "busy", "已添加" or "已拒绝".
    QString actionState() const;
    QString messageText() const;

    // Sends the decision; the buttons give way to the ring until it ends.
    QCoro::Task<> handle(bool accept);

private:
    void setBusy(bool busy);
    void showStatus();

    Graph& _graph;
    FriendRequest _request;
    bool _busy = false;
    QLabel* _message;
    QLabel* _done;
    QStackedWidget* _actions;
    QPushButton* _accept = nullptr;
    QPushButton* _reject = nullptr;
};

// The received friend requests, with how many wait for an answer.
class NewFriendsPage : public QWidget {
    Q_OBJECT
public:
    explicit NewFriendsPage(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { loading, error, empty, list };
    Shows shows() const;
    QList<RequestTile*> tiles() const;
    // The " 条待处理" line; empty while nothing waits.
    QString pendingLine() const;
    RetryView* retryView() const { return _error; }

private:
    void refresh();

    Graph& _graph;
    QLabel* _pending;
    QStackedWidget* _stack;
    RetryView* _error;
    EmptyHint* _empty;
    QWidget* _listBody;
    QVBoxLayout* _listLayout;
    QHash<QString, RequestTile*> _tiles;  // by request id
    std::vector<Subscription> _watches;   // last: they end first
};

}  // namespace talvek

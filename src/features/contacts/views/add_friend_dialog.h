#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/graph/graph.h"
#include "data/models/friend.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class DialogHeader;
class DialogOverlay;
class DialogTabBar;
class EmptyResult;
class Graph;

// What the request dialog closes with: both texts trimmed.
struct FriendRequestDraft {
    QString message;
    QString remark;
};

// "添加好友": the verification message the other user will read and a remark
// for the user's own address book (applied once the request is accepted).
class AddRequestDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMessageMax = 60;
    static constexpr int kRemarkMax = 20;

    AddRequestDialog(Graph& graph, const Friend& user, DialogOverlay* overlay);
    // Shows the dialog over `context`'s window; none when it is cancelled.
    static QCoro::Task<std::optional<FriendRequestDraft>> ask(Graph& graph, QWidget* context,
                                                              Friend user);

    QLineEdit* messageField() const { return _message; }
    QLineEdit* remarkField() const { return _remark; }
    QPushButton* sendButton() const { return _send; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    QLineEdit* _message;
    QLineEdit* _remark;
    QPushButton* _send;
    QPushButton* _cancel;
};

// One user found by the search: avatar, name, account number and the action
// ("添加", "已申请" or "发消息").
class UserResultRow : public QWidget {
    Q_OBJECT
public:
    enum class Action { add, requested, message };
    UserResultRow(Graph& graph, const Friend& user, Action action, QWidget* parent = nullptr);
    const Friend& user() const { return _user; }
    Action action() const { return _action; }
    QString actionText() const;
    // The button of "添加" and "发消息"; null for "已申请".
    QPushButton* actionButton() const { return _button; }

signals:
    void addRequested(const Friend& user);
    void chatRequested(const Friend& user);

private:
    Friend _user;
    Action _action;
    QPushButton* _button = nullptr;
};

// "加好友/群": looks users up by phone or account number and sends them a
// friend request, or opens the chat with one who is already a friend.
class AddFriendDialog : public QWidget {
    Q_OBJECT
public:
    AddFriendDialog(Graph& graph, DialogOverlay* overlay);
    // Opens the dialog over `context`'s window.
    static AddFriendDialog* open(Graph& graph, QWidget* context);

    QLineEdit* searchField() const { return _field; }
    QPushButton* searchButton() const { return _searchButton; }
    DialogTabBar* tabBar() const { return _tabs; }
    DialogHeader* header() const { return _header; }
    // What the body shows: the empty line's text, "loading" or "results".
    QString bodyState() const;
    QList<UserResultRow*> rows() const;

    QCoro::Task<> search();
    bool isFriend(const Friend& user) const;
    QCoro::Task<> add(Friend user);
    void openChat(const Friend& user);
    void close();

private:
    enum class Phase { none, running, failed, done };
    void setTab(int tab);
    void rebuild();

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    DialogHeader* _header;
    QLineEdit* _field;
    QPushButton* _searchButton;
    DialogTabBar* _tabs;
    QStackedWidget* _body;
    EmptyResult* _empty;
    QWidget* _resultsBody;
    QVBoxLayout* _resultsLayout;

    int _tab = 0;
    Phase _phase = Phase::none;
    quint64 _searchRun = 0;
    QString _error;
    QList<Friend> _results;
    QSet<QString> _requested;
    // Declared last: it goes first, before what its callback touches.
    Subscription _friendsWatch;
};

}  // namespace talvek

#pragma once

#include <QWidget>

#include <vector>

#include "core/graph/subscription.h"

#include "data/models/friend.h"

class QPushButton;
class QStackedWidget;

namespace talvek {

class Graph;
class NewFriendsPage;

// One labelled line of a card: the label on the left, the value trimmed on
// the right, or the placeholder in light grey when there is no value.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString& label, const std::optional<QString>& value, const QString& placeholder,
            QWidget* parent = nullptr);
    QString shownText() const { return _shown; }
    bool showsPlaceholder() const { return _placeholder; }

private:
    QString _shown;
    bool _placeholder;
};

// The card of the selected friend: avatar, name, account number, location,
// remark, nickname and signature, and "发送消息". It shows the friend as they
// were when clicked.
class FriendProfileCard : public QWidget {
    Q_OBJECT
public:
    FriendProfileCard(Graph& graph, const Friend& person, QWidget* parent = nullptr);
    const Friend& person() const { return _person; }
    QPushButton* sendMessageButton() const { return _send; }

private:
    Graph& _graph;
    Friend _person;
    QPushButton* _send;
};

// The contacts tab's right pane: the new-friends page, the selected friend's
// card, or the mascot with "选择一位联系人查看资料".
class ContactProfilePane : public QWidget {
    Q_OBJECT
public:
    explicit ContactProfilePane(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { placeholder, newFriends, card };
    Shows shows() const;
    NewFriendsPage* newFriendsPage() const { return _newFriends; }
    FriendProfileCard* card() const { return _card; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    Graph& _graph;
    QStackedWidget* _stack;
    QWidget* _placeholder;
    NewFriendsPage* _newFriends;
    QWidget* _cardHolder;
    FriendProfileCard* _card = nullptr;
    std::vector<Subscription> _watches;  // last: they end first
};

}  // namespace talvek

#pragma once

#include <QWidget>

#include "core/graph/subscription.h"

class QPushButton;

namespace talvek {

class Avatar;
class Graph;
class OneLineText;
namespace ui {
class IconButton;
}

// The signed-in user at the top of the settings page: avatar, name, the
// account number with a copy button, and "退出登录". Follows the session.
class AccountCard : public QWidget {
    Q_OBJECT
public:
    AccountCard(Graph& graph, QWidget* parent = nullptr);

    QString shownName() const;
    // What follows "岚舟号：" (empty without a user).
    QString shownAccount() const { return _accountId; }
    ui::IconButton* copyButton() const { return _copy; }
    QPushButton* logoutButton() const { return _logout; }

    // Puts the account number on the clipboard and says so.
    void copyAccount();

signals:
    void logoutRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();

    Graph& _graph;
    QWidget* _avatarSlot;
    Avatar* _avatar = nullptr;
    OneLineText* _name;
    OneLineText* _account;
    ui::IconButton* _copy;
    QPushButton* _logout;
    QString _accountId;
    Subscription _sessionWatch;
};

}  // namespace talvek

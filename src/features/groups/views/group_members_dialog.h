#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "data/models/group.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace talvek {

class DialogOverlay;
class Graph;
class InviteTile;
class MemberTile;
namespace ui {
class IconButton;
}

// Who may remove whom: only in manage mode, only a manager (the owner or
// an administrator), never oneself and never the owner.
bool memberRemovable(const GroupMember& member, const QString& myId, bool canManage,
                     bool manageMode);
// The signed-in user manages the group when their first entry among the
// members is the owner or an administrator.
bool canManageGroup(const QList<GroupMember>& members, const QString& myId);

// A group's members in a grid of five columns, the owner and administrators
// tagged; managers switch to a manage mode that puts a remove badge on the
// members they may remove (and hides the invite tile). Every member sees
// the invite tile, which opens the invitation of friends. After a change
// the group's detail, members and collage load afresh everywhere.
class GroupMembersDialog : public QWidget {
    Q_OBJECT
public:
    enum class Shows { loading, error, grid };

    GroupMembersDialog(Graph& graph, DialogOverlay* overlay, const QString& groupId);
    // Opens the dialog over `context`'s window.
    static GroupMembersDialog* open(Graph& graph, QWidget* context, const QString& groupId);

    QString groupId() const { return _groupId; }
    Shows shows() const;
    QString title() const;
    bool canManage() const;
    bool manageMode() const { return _manageMode; }
    void setManageMode(bool on);
    QPushButton* manageButton() const { return _manage; }
    ui::IconButton* closeButton() const { return _close; }
    QPushButton* retryButton() const { return _retry; }
    QList<MemberTile*> tiles() const;
    // Null while in manage mode.
    InviteTile* inviteTile() const;

    QCoro::Task<> removeMember(GroupMember member);
    QCoro::Task<> openInvite();
    void close();

private:
    QList<GroupMember> members() const;
    QString myId() const;
    void rebuild();

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    QString _groupId;
    bool _manageMode = false;

    QLabel* _title;
    QPushButton* _manage;
    ui::IconButton* _close;
    QStackedWidget* _body;
    QWidget* _loading;
    QWidget* _error;
    QPushButton* _retry;
    QWidget* _grid;
    QGridLayout* _gridLayout;
    // Last, so they end first: no callback reaches a half-destroyed dialog.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

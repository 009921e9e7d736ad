#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "data/models/friend.h"
#include "data/models/group.h"
#include "features/groups/views/friend_picker.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace talvek {

class DialogOverlay;
class Graph;
class ProgressRing;
namespace ui {
class IconButton;
}

// The toast after an invitation: how many joined, and how many the service
// turned away (they blocked the inviter), if any.
QString invitationText(const GroupInvitation& outcome);

// "邀请好友入群": the friends not yet in the group, searchable, ticked in
// any order; "邀请" sends them in the order they were ticked.
class InviteMembersDialog : public QWidget {
    Q_OBJECT
public:
    InviteMembersDialog(Graph& graph, DialogOverlay* overlay, const QString& groupId,
                        QSet<QString> memberIds);
    // Opens the dialog over `context`'s window; true once friends were
    // invited, false when closed otherwise.
    static QCoro::Task<bool> ask(Graph& graph, QWidget* context, QString groupId,
                                 QSet<QString> memberIds);
    // The dialog open over `context`'s window, if any (tests).
    static InviteMembersDialog* current(QWidget* context);

    QLineEdit* searchField() const;
    QPushButton* inviteButton() const { return _invite; }
    ui::IconButton* closeButton() const { return _close; }
    QList<FriendPickRow*> rows() const { return _picker->rows(); }
    QStringList candidateNames() const;
    // The grey line shown when there is nobody to tick; empty otherwise.
    QString emptyText() const;
    QString countText() const;
    // Ids in the order they were ticked.
    const QStringList& selected() const { return _picker->selected(); }
    bool submitting() const { return _submitting; }

    void toggle(const QString& friendId);
    QCoro::Task<> submit();
    void close();

private:
    void rebuild();
    void refreshFooter();

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    QString _groupId;
    bool _submitting = false;

    ui::IconButton* _close;
    FriendPicker* _picker;
    QLabel* _count;
    QPushButton* _invite;
    ProgressRing* _ring;
    // Last, so they end first: no callback reaches a half-destroyed dialog.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

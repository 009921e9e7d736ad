#pragma once

#include <QAbstractButton>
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

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class DialogOverlay;
class Graph;
class ProgressRing;
namespace ui {
class IconButton;
}

// The friends that may be invited: not yet members, and, with a search
// text, those whose shown name holds it (letter case aside); in the friend
// list's order.
QList<Friend> inviteCandidates(const QList<Friend>& friends, const QSet<QString>& memberIds,
                               const QString& search);

// One friend to tick: a round check, the avatar and the shown name.
class CandidateRow : public QAbstractButton {
    Q_OBJECT
public:
    CandidateRow(Graph& graph, const Friend& person, bool selected, QWidget* parent = nullptr);
    const QString& friendId() const { return _id; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString _id;
};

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

    QLineEdit* searchField() const { return _search; }
    QPushButton* inviteButton() const { return _invite; }
    ui::IconButton* closeButton() const { return _close; }
    QList<CandidateRow*> rows() const;
    QStringList candidateNames() const;
    // The grey line shown when there is nobody to tick; empty otherwise.
    QString emptyText() const;
    QString countText() const;
    const QStringList& selected() const { return _selected; }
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
    QSet<QString> _memberIds;
    QStringList _selected;  // in the order of ticking
    bool _submitting = false;

    ui::IconButton* _close;
    QLineEdit* _search;
    QStackedWidget* _body;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    QLabel* _empty;
    QLabel* _count;
    QPushButton* _invite;
    ProgressRing* _ring;
    // Last, so they end first: no callback reaches a half-destroyed dialog.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

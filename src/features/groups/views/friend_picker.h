#pragma once

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "data/models/friend.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class Graph;
class SearchField;

// The friends a picker shows: those not among `excluded` nor the official
// account and, with a search text, those whose shown name holds it (trimmed,
// letter case aside); in the friend list's order.
QList<Friend> pickableFriends(const QList<Friend>& friends, const QSet<QString>& excluded,
                              const QString& search);

// One friend to tick: a round check, the avatar and the shown name. A click
// toggles the friend's place in the picker's selection.
class FriendPickRow : public QAbstractButton {
    Q_OBJECT
public:
    // `side`: the margin left of the check and right of the name.
    FriendPickRow(Graph& graph, const Friend& person, int side, QWidget* parent = nullptr);
    const Friend& person() const { return _person; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Friend _person;
    int _side;
    bool _hover = false;
};

// Friends to tick: a search field, a rule and the scrolling rows, or a grey
// line when nobody is shown. Ticked ids keep the order of ticking, also while
// the search hides them. The dialog hands it the friend list.
class FriendPicker : public QWidget {
    Q_OBJECT
public:
    struct EmptyTexts {
        QString noFriends;  // the friend list itself is empty
        QString noneShown;  // every friend is left out or the search matches none
    };

    FriendPicker(Graph& graph, int side, EmptyTexts empty, QWidget* parent = nullptr);

    void setFriends(const QList<Friend>& friends);
    // Friends that are never offered (a group's members).
    void setExcluded(const QSet<QString>& ids);

    SearchField* searchField() const { return _search; }
    // The rows shown, in the friend list's order.
    QList<FriendPickRow*> rows() const;
    // The grey line shown when there is nobody to tick; empty otherwise.
    QString emptyText() const;
    // Ids in the order they were ticked.
    const QStringList& selected() const { return _selected; }

    void toggle(const QString& friendId);

signals:
    void selectionChanged();

private:
    void rebuild();

    Graph& _graph;
    int _side;
    EmptyTexts _emptyTexts;
    QList<Friend> _friends;
    QSet<QString> _excluded;
    QStringList _selected;

    SearchField* _search;
    QStackedWidget* _body;
    QWidget* _rowsBox;
    QVBoxLayout* _rowsColumn;
    QLabel* _empty;
};

}  // namespace talvek

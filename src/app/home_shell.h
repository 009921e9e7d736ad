#pragma once

#include <QStackedWidget>
#include <QWidget>

#include <optional>
#include <utility>

#include "core/graph/subscription.h"

namespace talvek {

class Graph;
class SideRail;
class TitleBar;
class WindowHost;

// What the taskbar shows for a number of unread messages: no badge below 1,
// badge_1.ico to badge_9.ico, then badge_more.ico, with the real number in
// the description.
struct TaskbarBadge {
    QString iconFile;
    QString description;
    bool operator==(const TaskbarBadge&) const = default;
};
std::optional<TaskbarBadge> taskbarBadgeFor(qint64 unread);

// A tab's two panes side by side; the right one takes the remaining width.
class PaneRow : public QWidget {
    Q_OBJECT
public:
    PaneRow(QWidget* left, QWidget* right, QWidget* parent = nullptr);
    QWidget* left() const { return _left; }
    QWidget* right() const { return _right; }

private:
    QWidget* _left;
    QWidget* _right;
};

// Shows the pane row of the selected tab and keeps the other two alive.
// The chats row and the row of the tab shown at start are built at once;
// the others when the window has painted (buildRemaining) or when asked for,
// whichever comes first, so that they do not delay the first frame.
class MainArea : public QStackedWidget {
    Q_OBJECT
public:
    MainArea(Graph& graph, QWidget* parent = nullptr);
    // The pane row of a tab, built now if it was not yet.
    PaneRow* row(int tab);
    bool isBuilt(int tab) const { return _rows[tab] != nullptr; }
    void buildRemaining();

signals:
    void rowBuilt(int tab, PaneRow* row);

private:
    // Moves a row built after the window's other controls to where it
    // would have been had it been built first: after the rows before it.
    void placeInTabOrder(int tab);

    Graph& _graph;
    PaneRow* _rows[3] = {};
    bool _constructing = true;
    Subscription _tabWatch;
};

// The whole window while a user is signed in: title bar, side rail and the
// panes of the selected tab. It lives with the application because it
// composes the features' panes (no feature includes another's views). Keeps a chat controller for
// every listed conversation and the taskbar badge in step with the unread total.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(Graph& graph, WindowHost* host, QWidget* parent = nullptr);

    TitleBar* titleBar() const { return _titleBar; }
    SideRail* sideRail() const { return _rail; }
    MainArea* mainArea() const { return _main; }

    // Tells the taskbar about a new unread total (only when it changed).
    void updateTaskbarBadge(qint64 unread);

    // Where Tab stops, in the order it walks them: the title bar, the rail,
    // the list pane, the chat (or the tab's other pane), the information
    // panel; each part's controls in the order they were made.
    QList<QWidget*> tabStops() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void onConversations();
    // Connects what a tab's panes ask of the window.
    void wireRow(int tab, PaneRow* row);

    Graph& _graph;
    TitleBar* _titleBar;
    SideRail* _rail;
    MainArea* _main;
    std::optional<std::pair<bool, qint64>> _badgeShown;
    Subscription _listWatch;
    quint64 _chatsMadeFor = 0;  // membership of the list whose chats exist
    bool _painted = false;
};

}  // namespace talvek

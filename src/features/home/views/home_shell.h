#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <optional>
#include <utility>

#include "core/async/clock.h"
#include "shared_ui/icons.h"

class QLabel;
class QVariantAnimation;

namespace talvek {

class Avatar;
class Graph;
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

// A caption button of the title bar: hover tint (red with a white icon for
// close), and an accent icon while its flag is on (keep on top).
class _CaptionButton : public QWidget {
    Q_OBJECT
public:
    _CaptionButton(IconKind icon, bool isClose, QWidget* parent = nullptr);
    void setIcon(IconKind icon);
    IconKind icon() const { return _icon; }
    void setAccent(bool accent);
    bool accent() const { return _accent; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    IconKind _icon;
    bool _isClose;
    bool _accent = false;
    bool _hovered = false;
};

// The window's own title bar: logo and name, the drag area, and the keep on
// top, minimise, maximise/restore and close buttons.
class _TitleBar : public QWidget {
    Q_OBJECT
public:
    _TitleBar(WindowHost* host, QWidget* parent = nullptr);
    bool onTop() const { return _onTop; }
    bool maximizedFlag() const { return _maximized; }
    _CaptionButton* pinButton() const { return _pin; }
    _CaptionButton* maximizeButton() const { return _max; }

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void toggleOnTop();
    void toggleMaximized();

    QPointer<WindowHost> _host;
    bool _onTop = false;
    bool _maximized = false;
    _CaptionButton* _pin;
    _CaptionButton* _max;
};

// One tab of the side rail: highlight tile, icon (filled while selected),
// selection bar and the red count badge.
class _RailIcon : public QWidget {
    Q_OBJECT
public:
    _RailIcon(int tab, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    void setCount(qint64 count);
    qint64 count() const { return _count; }
    // What the badge reads; empty when no badge is shown.
    QString badgeText() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int _tab;
    bool _selected = false;
    bool _hovered = false;
    qint64 _count = 0;
    qreal _t = 0;  // 0 unselected … 1 selected, animated
    QVariantAnimation* _anim;
};

// The settings button at the foot of the rail, with its red dot.
class _RailMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit _RailMenuButton(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _hovered = false;
};

// The narrow rail: the user's avatar, the three tabs and the menu button.
class _SideRail : public QWidget {
    Q_OBJECT
public:
    _SideRail(Graph& graph, QWidget* parent = nullptr);
    _RailIcon* tabIcon(int tab) const { return _icons[tab]; }
    _RailMenuButton* menuButton() const { return _menu; }
    Avatar* avatar() const { return _avatar; }

    // The seams of features still to come: the friend-request refresh of the
    // contacts tab, and the settings dialog.
    std::function<void()> onContactsTabClicked;
    std::function<void()> onOpenSettings;

private:
    void rebuildAvatar();
    void refresh();

    Graph& _graph;
    QWidget* _avatarRing;
    Avatar* _avatar = nullptr;
    _RailIcon* _icons[3];
    _RailMenuButton* _menu;
};

// A tab's two panes side by side; the right one takes the remaining width.
class _PaneRow : public QWidget {
    Q_OBJECT
public:
    _PaneRow(QWidget* left, QWidget* right, QWidget* parent = nullptr);
    QWidget* left() const { return _left; }
    QWidget* right() const { return _right; }

private:
    QWidget* _left;
    QWidget* _right;
};

// Shows the pane row of the selected tab and keeps the other two alive.
class _MainArea : public QStackedWidget {
    Q_OBJECT
public:
    _MainArea(Graph& graph, QWidget* parent = nullptr);
    _PaneRow* row(int tab) const { return _rows[tab]; }

private:
    Graph& _graph;
    _PaneRow* _rows[3];
};

// The whole window while a user is signed in: title bar, side rail and the
// panes of the selected tab. Keeps a chat controller for every listed
// conversation and the taskbar badge in step with the unread total.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(Graph& graph, WindowHost* host, QWidget* parent = nullptr);

    _TitleBar* titleBar() const { return _titleBar; }
    _SideRail* sideRail() const { return _rail; }
    _MainArea* mainArea() const { return _main; }

    void _updateTaskbarBadge(qint64 unread);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void onConversations();

    Graph& _graph;
    _TitleBar* _titleBar;
    _SideRail* _rail;
    _MainArea* _main;
    std::optional<std::pair<bool, qint64>> _badgeShown;
};

}  // namespace talvek

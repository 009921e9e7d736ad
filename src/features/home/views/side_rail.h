#pragma once

#include <QWidget>

class QVariantAnimation;

namespace talvek {

class Avatar;
class Graph;

// One tab of the side rail: highlight tile, icon (filled while selected),
// selection bar and the red count badge.
class RailIcon : public QWidget {
    Q_OBJECT
public:
    RailIcon(int tab, QWidget* parent = nullptr);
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
class RailMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit RailMenuButton(QWidget* parent = nullptr);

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
class SideRail : public QWidget {
    Q_OBJECT
public:
    SideRail(Graph& graph, QWidget* parent = nullptr);
    RailIcon* tabIcon(int tab) const { return _icons[tab]; }
    RailMenuButton* menuButton() const { return _menu; }
    Avatar* avatar() const { return _avatar; }

signals:
    // The seams of features still to come: the friend-request refresh of the
    // contacts tab, and the settings dialog.
    void contactsTabClicked();
    void settingsRequested();

private:
    void rebuildAvatar();
    void refresh();

    Graph& _graph;
    QWidget* _avatarRing;
    Avatar* _avatar = nullptr;
    RailIcon* _icons[3];
    RailMenuButton* _menu;
};

}  // namespace talvek

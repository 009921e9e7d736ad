#pragma once

#include <QWidget>

#include <vector>

#include "core/graph/subscription.h"
#include "shared_ui/icon_button.h"

class QVariantAnimation;

namespace talvek {

class Avatar;
class Graph;

// One tab of the side rail: highlight tile, icon (filled while selected),
// selection bar and the red count badge. Checked while selected; the
// selection follows the graph's rail tab, never the click itself.
class RailIcon : public ui::IconButton {
    Q_OBJECT
public:
    RailIcon(int tab, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void paintIcon(QPainter& p, const QRectF& box, const QColor& color) override;
    void nextCheckState() override;

private:
    void animateTo(bool selected);

    int _tab;
    qreal _t = 0;  // 0 unselected … 1 selected, animated
    QVariantAnimation* _anim;
};

// The settings button at the foot of the rail, with a red dot while a newer
// version of the client is known.
class RailMenuButton : public ui::IconButton {
    Q_OBJECT
public:
    explicit RailMenuButton(QWidget* parent = nullptr);
    void setUpdateKnown(bool known);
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
    // A click on the contacts tab (also when already chosen), which reloads
    // the friend requests; the settings button, for the settings dialog.
    void contactsTabClicked();
    void settingsRequested();

private:
    void selectTab(int tab);
    void rebuildAvatar();
    void refresh();

    Graph& _graph;
    QWidget* _avatarRing;
    Avatar* _avatar = nullptr;
    RailIcon* _icons[3];
    RailMenuButton* _menu;
    // Last, so they end first: no callback reaches a half-destroyed view.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

#pragma once

#include <QAbstractButton>

#include "data/models/group.h"

namespace talvek {

class Avatar;
class Graph;
class OneLineText;

// One group of the groups tab: its collage, its name and "N 人". Tiles are
// never highlighted: choosing one leaves the tab.
class GroupTile : public QAbstractButton {
    Q_OBJECT
public:
    GroupTile(Graph& graph, const Group& group, QWidget* parent = nullptr);
    const Group& group() const { return _group; }
    QString countText() const;
    Avatar* avatar() const { return _avatar; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Group _group;
    Avatar* _avatar;
    OneLineText* _name;
    OneLineText* _count;
    bool _hover = false;
};

}  // namespace talvek

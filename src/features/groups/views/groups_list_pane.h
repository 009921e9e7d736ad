#pragma once

#include <QList>
#include <QWidget>

#include <vector>

#include "core/graph/subscription.h"
#include "data/models/group.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class EmptyHint;
class GroupTile;
class Graph;
class RetryView;
class SegmentTabs;
namespace ui {
class IconButton;
}

// The groups tab's left pane: the search field, the three segment chips and
// the groups of the chosen segment. It keeps no state: the segment and the
// search text are the groups providers, so the tab looks the same when the
// user comes back.
class GroupsListPane : public QWidget {
    Q_OBJECT
public:
    explicit GroupsListPane(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { loading, error, empty, list };
    Shows shows() const;
    QLineEdit* searchField() const { return _search; }
    ui::IconButton* addButton() const { return _add; }
    SegmentTabs* segmentTabs() const { return _tabs; }
    RetryView* retryView() const { return _error; }
    EmptyHint* emptyHint() const { return _empty; }
    // The tiles shown, in order.
    QList<GroupTile*> tiles() const;

signals:
    // The "+" beside the search field: the create-group dialog.
    void createGroupRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void showGroups(const QList<Group>& groups);

    Graph& _graph;
    QLineEdit* _search;
    ui::IconButton* _add;
    SegmentTabs* _tabs;
    QStackedWidget* _stack;
    RetryView* _error;
    EmptyHint* _empty;
    QScrollArea* _scroll;
    QWidget* _tileBox;
    QVBoxLayout* _tileColumn;
    std::vector<Subscription> _watches;  // last: they end first
};

}  // namespace talvek

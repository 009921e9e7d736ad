#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>

#include <vector>

#include "core/graph/subscription.h"

class QHBoxLayout;

namespace talvek {

class Graph;

// A group's members in the chat information panel: "群成员" with the count
// and a chevron, then the first four members and an invite tile. The whole
// section is one button (it opens the member dialog); the count is empty
// while the first load runs and 0人 after a failed one.
class GroupMembersSection : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kShown = 4;

    GroupMembersSection(Graph& graph, const QString& groupId, QWidget* parent = nullptr);
    QString countText() const { return _count; }
    // The names of the member tiles shown.
    QStringList shownNames() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void rebuild();

    Graph& _graph;
    QString _groupId;
    QString _count;
    QWidget* _tiles;
    QHBoxLayout* _row;
    // Last, so they end first: no callback reaches a half-destroyed section.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

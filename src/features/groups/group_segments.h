#pragma once

#include <QList>
#include <QString>

#include "data/models/group.h"

namespace talvek {

// The groups tab's three segments, by the user's role in the group.
struct GroupSegment {
    GroupRole role;
    QString label;
    QString emptyText;
};

inline constexpr int kGroupSegmentCount = 3;

// The segment at an index; any index but 0 and 1 is the joined groups.
GroupSegment groupSegment(int index);

// The groups of the segment whose name contains the search text (ignoring
// case; an empty text matches all), in the list's order.
QList<Group> groupsInSegment(const QList<Group>& groups, int index, const QString& search);

}  // namespace talvek

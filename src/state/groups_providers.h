#pragma once

// Providers of the groups: the list of the signed-in user's groups, the
// groups tab's segment and search, and one group's detail, members and the
// members its avatar draws.

#include <QList>
#include <QString>

#include <optional>

#include "core/graph/graph.h"
#include "data/models/group.h"
#include "features/groups/groups_controller.h"

namespace talvek {

// The signed-in user's groups; reloads only when refreshed. A count that a
// loaded collage does not fit drops that collage.
extern const ControllerProvider<GroupsController> groupsProvider;
// The groups tab's segment: 0 created, 1 managed, anything else joined.
extern const SettableProvider<int> groupsTabProvider;
// The groups tab's search text, trimmed.
extern const SettableProvider<QString> groupSearchProvider;

// One group's record; none for a blank id (without a call). Goes when
// nothing watches it.
extern const Family<QString, FutureProvider<std::optional<Group>>> groupDetailProvider;
// One group's members, owner first; empty for a blank id (without a call).
// Goes when nothing watches it.
extern const Family<QString, FutureProvider<QList<GroupMember>>> groupMembersProvider;
// The first nine members a group's avatar draws; empty for a blank id
// (without a call). Kept once loaded: a collage is fetched again only after
// the entry is invalidated, which also happens when a fresh member list or
// groups list shows members the collage does not fit.
extern const Family<QString, FutureProvider<QList<GroupMemberBrief>>> groupMemberAvatarsProvider;

// Drops a group's detail, members and member avatars, so that every view
// of them loads afresh (after a member change).
void invalidateGroupData(Graph& graph, const QString& groupId);

}  // namespace talvek

/*
 * Maps a segment index to its role, label and empty-list text, and filters groups by that role and
 * by name. The filter takes its role from groupSegment(), so both agree on what an index means.
 */
#include "features/groups/group_segments.h"

namespace talvek {

GroupSegment groupSegment(int index) {
    switch (index) {
        case 0:
            return {GroupRole::owner, QStringLiteral("我创建的群聊"),
                    QStringLiteral("还没有创建群聊")};
        case 1:
            return {GroupRole::admin, QStringLiteral("我管理的群"),
                    QStringLiteral("还没有管理的群")};
        default:
            return {GroupRole::member, QStringLiteral("我加入的群"),
                    QStringLiteral("还没有加入的群")};
    }
}

QList<Group> groupsInSegment(const QList<Group>& groups, int index, const QString& search) {
    const GroupRole role = groupSegment(index).role;
    const QString needle = search.toLower();
    QList<Group> out;
    for (const Group& g : groups) {
        if (g.myRole != role) continue;
        // Both sides are lowercased, so "Dev" finds "devops"; spaces are not trimmed.
        if (!needle.isEmpty() && !g.name.toLower().contains(needle)) continue;
        out.append(g);
    }
    return out;
}

}  // namespace talvek

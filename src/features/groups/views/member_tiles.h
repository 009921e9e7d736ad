#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include "data/models/group.h"

class QLabel;

namespace talvek {

class Avatar;
class Graph;
class OneLineText;

// A role's small tag: "群主" in amber, "管理员" in teal; none for members.
struct RoleTagLook {
    QString text;
    QColor color;
};
std::optional<RoleTagLook> roleTagFor(GroupRole role);

// The round red badge with a white minus sign that removes a member.
class RemoveBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit RemoveBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// One member in the grid: the avatar, with the remove badge at its top
// right corner when removable, the name on one line and the role's tag.
class MemberTile : public QWidget {
    Q_OBJECT
public:
    MemberTile(Graph& graph, const GroupMember& member, bool removable, QWidget* parent = nullptr);
    const GroupMember& member() const { return _member; }
    RemoveBadge* removeBadge() const { return _remove; }
    // The tag's text, empty for a plain member.
    QString roleText() const;

signals:
    void removeRequested();

private:
    GroupMember _member;
    RemoveBadge* _remove = nullptr;
    QLabel* _tag = nullptr;
};

// A square with a grey outline and a plus sign above the caption "邀请".
class InviteTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit InviteTile(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace talvek

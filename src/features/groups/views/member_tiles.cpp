/*
 * Draws the cells of a member grid: a member's avatar and name with an optional role tag and
 * remove badge, and an invite cell with a plus sign. The tiles decide nothing about permissions:
 * the caller says whether a member is removable, and a click on the badge is passed on as
 * removeRequested. Both kinds of cell use the same square size and top offset, so their pictures
 * line up.
 */
#include "features/groups/views/member_tiles.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "shared_ui/avatar.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kAvatarRadius = 26;
// Twice kAvatarRadius; the two must change together.
constexpr int kSquare = 52;
const QColor kOwnerColour{0xE8, 0xA3, 0x3D};
const QColor kRemoveRed{0xE0, 0x48, 0x3D};
}  // namespace

// An ordinary member gets no tag. The switch has no default, so a compiler can warn when a role is
// added.
std::optional<RoleTagLook> roleTagFor(GroupRole role) {
    switch (role) {
        case GroupRole::owner:
            return RoleTagLook{QStringLiteral("群主"), kOwnerColour};
        case GroupRole::admin:
            return RoleTagLook{QStringLiteral("管理员"), theme::kSeed};
        case GroupRole::member:
            break;
    }
    return std::nullopt;
}

// ---- RemoveBadge ------------------------------------------------------------

RemoveBadge::RemoveBadge(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void RemoveBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5 px outline reaches 0.75 px beyond the disc, so the inset of 1 keeps it from being
    // cut off at the widget's edge.
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(theme::kOnColour, 1.5));
    p.setBrush(isDown() ? kRemoveRed.darker(115) : kRemoveRed);
    p.drawEllipse(disc);
    p.setPen(QPen(theme::kOnColour, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = disc.center();
    p.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
    // Drawn last and further out than the disc, so the focus ring lies over the white outline.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::kSeed, 1.5));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---- MemberTile -------------------------------------------------------------

MemberTile::MemberTile(Graph& graph, const GroupMember& member, bool removable, QWidget* parent)
    : QWidget(parent), _member(member) {
    setObjectName(QStringLiteral("memberTile"));
    setAccessibleName(member.nickname);
    auto* column = new QVBoxLayout(this);
    // Tagged or not, the avatars and names line up: the tag comes last.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The avatar with room at its top right corner for the badge.
    auto* face = new QWidget(this);
    // 60 by 58: the avatar at (4, 6) leaves 4 px on each side and 6 above. The 20 px badge then
    // sits at (40, 0) and overlaps the avatar's corner.
    face->setFixedSize(kSquare + 8, kSquare + 6);
    auto* avatar =
        new Avatar(graph, member.nickname, member.avatar, kAvatarRadius, false, {}, face);
    avatar->move(4, 6);
    if (removable) {
        _remove = new RemoveBadge(face);
        _remove->setObjectName(QStringLiteral("removeMember"));
        _remove->setAccessibleName(QStringLiteral("移出 ") + member.nickname);
        _remove->setToolTip(QStringLiteral("移出群聊"));
        _remove->move(face->width() - _remove->width(), 0);
        // Keeps the badge above the avatar, so that it is fully visible and receives the clicks
        // where they overlap.
        _remove->raise();
        connect(_remove, &QAbstractButton::clicked, this, &MemberTile::removeRequested);
    }
    column->addWidget(face, 0, Qt::AlignHCenter);
    auto* name = new OneLineText(member.nickname, this);
    name->setObjectName(QStringLiteral("memberName"));
    name->setAlignment(Qt::AlignCenter);
    name->setFont(theme::font(-12));
    name->setColor(theme::kText);
    column->addWidget(name);
    if (const auto look = roleTagFor(member.role)) {
        _tag = new QLabel(look->text, this);
        _tag->setObjectName(QStringLiteral("roleTag"));
        _tag->setFont(theme::font(-10, QFont::DemiBold));
        QColor fill = look->color;
        // The role's own colour at 12% opacity serves as the background behind its text.
        fill.setAlphaF(0.12);
        _tag->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 3px; "
                           "padding: 0 4px; }")
                .arg(theme::css(look->color), theme::css(fill)));
        column->addWidget(_tag, 0, Qt::AlignHCenter);
    }
    // Takes the height left over, so a tile without a tag keeps its avatar and name at the top.
    column->addStretch(1);
}

QString MemberTile::roleText() const {
    // Empty for an ordinary member, who has no tag label.
    return _tag ? _tag->text() : QString();
}

// ---- InviteTile -------------------------------------------------------------

InviteTile::InviteTile(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("inviteTile"));
    setText(QStringLiteral("邀请"));
    setAccessibleName(QStringLiteral("邀请好友入群"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent() looks at
    // underMouse() and needs that.
    setAttribute(Qt::WA_Hover);
}

QSize InviteTile::sizeHint() const {
    // 60 by 82, as wide as a member's face area. The caption ends at 79.5 (square bottom 57.5, gap
    // 4, text 18), so it fits.
    return QSize(kSquare + 8, kSquare + 30);
}

void InviteTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1 px outline on whole pixels: a side of 51 plus the pen covers 52.
    // In a tile 60 wide the square starts at (4, 6), just where MemberTile puts its avatar.
    const QRectF square((width() - kSquare) / 2.0 + 0.5, 6.5, kSquare - 1, kSquare - 1);
    p.setPen(QPen(hasFocus() || underMouse() ? theme::kSeed : theme::kFieldBorder, 1));
    p.setBrush(underMouse() ? theme::kHoverTint : Qt::transparent);
    p.drawRoundedRect(square, 8, 8);
    p.setPen(QPen(theme::kTextHint, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = square.center();
    p.drawLine(QPointF(c.x() - 10, c.y()), QPointF(c.x() + 10, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 10), QPointF(c.x(), c.y() + 10));
    p.setFont(theme::font(-12));
    p.setPen(theme::kTextSecondary);
    p.drawText(QRectF(0, square.bottom() + 4, width(), 18), Qt::AlignHCenter | Qt::AlignTop,
               text());
}

}  // namespace talvek

/*
 * Shows a group's first members as a row of tiles under a painted header, with the whole section
 * acting as one button. rebuild() reads the member state from the graph, sets the count and
 * replaces all tiles; it runs once at construction and again from the watch on the members
 * provider. The tiles let mouse events through, so a click anywhere reaches the section.
 */
#include "app/chat_info_members.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/graph/graph.h"
#include "features/groups/views/member_tiles.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "state/groups_providers.h"

namespace talvek {

namespace {
constexpr int kSide = 20;
constexpr int kTop = 14;
constexpr int kLine = 22;
constexpr int kTileWidth = 56;
constexpr int kTileHeight = 84;
constexpr int kAvatarRadius = 26;  // as large as the invite tile's square

// One member above their name; the section takes the clicks.
QWidget* memberTile(Graph& graph, const GroupMember& member, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("sectionMember"));
    tile->setFixedSize(kTileWidth, kTileHeight);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(tile);
    // The same top edge as the invite tile's square.
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    column->addWidget(
        new Avatar(graph, member.nickname, member.avatar, kAvatarRadius, false, {}, tile), 0,
        Qt::AlignHCenter);
    auto* name = new OneLineText(member.nickname, tile);
    // shownNames() finds the names by this object name, so the two must stay the same.
    name->setObjectName(QStringLiteral("sectionMemberName"));
    name->setAlignment(Qt::AlignCenter);
    name->setFont(theme::font(-12));
    name->setColor(theme::kTextSecondary);
    column->addWidget(name);
    column->addStretch(1);
    return tile;
}
}  // namespace

GroupMembersSection::GroupMembersSection(Graph& graph, const QString& groupId, QWidget* parent)
    : QAbstractButton(parent), _graph(graph), _groupId(groupId) {
    setObjectName(QStringLiteral("groupMembersSection"));
    setText(QStringLiteral("群成员"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    // The top margin of 14 + 22 + 12 = 48 keeps the tiles clear of the header, which paintEvent()
    // draws and the layout knows nothing of.
    column->setContentsMargins(kSide, kTop + kLine + 12, kSide, 14);
    _tiles = new QWidget(this);
    _tiles->setAttribute(Qt::WA_TransparentForMouseEvents);
    _row = new QHBoxLayout(_tiles);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(4);
    column->addWidget(_tiles);
    _watches.push_back(_graph.watch(this, groupMembersProvider(_groupId), [this] { rebuild(); }));
    rebuild();
}

QSize GroupMembersSection::sizeHint() const {
    // 48 for the header, 84 for a tile and 14 below it make 146; the sum has to follow the
    // layout's margins.
    return QSize(340, kTop + kLine + 12 + kTileHeight + 14);
}

QStringList GroupMembersSection::shownNames() const {
    QStringList out;
    for (OneLineText* name :
         _tiles->findChildren<OneLineText*>(QStringLiteral("sectionMemberName")))
        out << name->text();
    return out;
}

void GroupMembersSection::rebuild() {
    const auto state = _graph.read(groupMembersProvider(_groupId));
    const QList<GroupMember>* members = state.valueOrNull();
    // A value is tested for before an error, so a state that holds both shows its members. The
    // count covers the whole group, even when kShown limits the tiles.
    if (members) {
        _count = QStringLiteral("%1人").arg(members->size());
    } else {
        // Nothing is known yet while the first load runs; a failed load
        // counts nobody.
        _count = state.hasError() ? QStringLiteral("0人") : QString();
    }
    setAccessibleName(_count.isEmpty() ? QStringLiteral("群成员")
                                       : QStringLiteral("群成员，") + _count);
    while (QLayoutItem* item = _row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Unparented at once because deleteLater() frees the tile only later; until then
            // shownNames() would still find the old names among the children of _tiles.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // The taken item belongs to this loop. The trailing stretch has no widget, so for it this
        // is the only thing to delete.
        delete item;
    }
    if (members) {
        for (qsizetype i = 0; i < members->size() && i < kShown; ++i)
            _row->addWidget(memberTile(_graph, members->at(i), _tiles));
    }
    // The invite tile only looks like one: the section opens the dialog.
    auto* invite = new InviteTile(_tiles);
    invite->setFixedSize(kTileWidth, kTileHeight);
    // Keeps Tab from stopping at the tile as well as at the section that contains it.
    invite->setFocusPolicy(Qt::NoFocus);
    invite->setAttribute(Qt::WA_TransparentForMouseEvents);
    _row->addWidget(invite);
    // Added last on each rebuild, since the loop above removed the old one; it keeps a short row
    // of tiles at the left.
    _row->addStretch(1);
    update();
}

void GroupMembersSection::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void GroupMembersSection::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void GroupMembersSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || hasFocus()) p.fillRect(rect(), theme::kHoverTint);
    p.setFont(theme::font(-14));
    p.setPen(theme::kText);
    p.drawText(QRect(kSide, kTop, width() / 2, kLine), Qt::AlignLeft | Qt::AlignVCenter, text());
    int right = width() - kSide;
    p.drawPixmap(QPointF(right - 16, kTop + (kLine - 16) / 2.0),
                 ui::cachedIcon(IconKind::ArrowUp, 16, theme::kMutedMark, devicePixelRatioF())
                     .transformed(QTransform().rotate(90)));
    right -= 22;
    p.setPen(theme::kTextHint);
    // In a section 340 wide the count's box runs from 170 to 298 and is aligned right, so it ends
    // 6 pixels before the chevron at 304.
    p.drawText(QRect(width() / 2, kTop, right - width() / 2, kLine),
               Qt::AlignRight | Qt::AlignVCenter, _count);
}

}  // namespace talvek

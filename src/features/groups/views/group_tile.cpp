/*
 * Draws one group as a clickable row of fixed height: the avatar on the left, the name above the
 * member count. The tile copies the group and fills its labels once, in the constructor, so a
 * changed group needs a new tile. Hover and keyboard focus affect just the background painting.
 */
#include "features/groups/views/group_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "shared_ui/avatar.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kHeight = 60;
}  // namespace

GroupTile::GroupTile(Graph& graph, const Group& group, QWidget* parent)
    : QAbstractButton(parent), _group(group) {
    setObjectName(QStringLiteral("groupTile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(group.name);
    setFixedHeight(kHeight);
    // countText() reads _group, which the initializer list has already set. A group "Chess" of 5
    // is announced as "Chess，5 人".
    setAccessibleName(group.name + QStringLiteral("，") + countText());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    _avatar = new Avatar(graph, group.name, group.avatar, 18, true, group.id, this);
    // The tile is what is clicked; the picture only shows.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_avatar);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // This stretch and the one below the count share the spare height, which centres the two
    // lines.
    texts->addStretch(1);
    _name = new OneLineText(group.name, this);
    _name->setFont(theme::font(-14));
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_name);
    _count = new OneLineText(countText(), this);
    _count->setFont(theme::font(-12));
    _count->setColor(theme::kTextTertiary);
    _count->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_count);
    texts->addStretch(1);
    row->addLayout(texts, 1);
}

QString GroupTile::countText() const {
    return QString::number(_group.memberCount) + QStringLiteral(" 人");
}

QSize GroupTile::sizeHint() const {
    return QSize(300, kHeight);
}

void GroupTile::paintEvent(QPaintEvent*) {
    // At rest nothing is painted and the card behind shows through.
    if (!_hover && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset leaves a margin between rows: a 300 by 60 tile gets a tint of 288 by 58.
    path.addRoundedRect(QRectF(rect()).adjusted(6, 1, -6, -1), 8, 8);
    p.fillPath(path, theme::kHoverTint);
}

void GroupTile::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void GroupTile::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

}  // namespace talvek

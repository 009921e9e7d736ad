#include "features/conversations/views/add_menu_button.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "shared_ui/icons.h"
#include "shared_ui/popup_menu.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr qreal kRadius = 8;
}  // namespace

AddMenuButton::AddMenuButton(QWidget* parent)
    : ui::IconButton(
          IconKind::Plus, QSize(32, 32),
          Look{16, theme::kTextSecondary, theme::kFieldHover, QColor(), QSizeF(), kRadius},
          parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("添加"));
    connect(this, &QAbstractButton::clicked, this,
            [this] { buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4))); });
}

QMenu* AddMenuButton::buildMenu() {
    auto* menu = new PopupMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* add = menu->addEntry(IconKind::PersonAdd, QStringLiteral("加好友/群"));
    add->setObjectName(QStringLiteral("add"));
    connect(add, &QAction::triggered, this, &AddMenuButton::addFriendRequested);
    QAction* group = menu->addEntry(IconKind::TwoBubbles, QStringLiteral("发起群聊"));
    group->setObjectName(QStringLiteral("group"));
    connect(group, &QAction::triggered, this, &AddMenuButton::createGroupRequested);
    return menu;
}

void AddMenuButton::paintEvent(QPaintEvent* event) {
    // A grey tile at rest too; the button draws the darker one under the
    // mouse, the focus ring and the plus over it.
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.fillPath(path, theme::kFieldBackground);
    }
    ui::IconButton::paintEvent(event);
}

}  // namespace talvek

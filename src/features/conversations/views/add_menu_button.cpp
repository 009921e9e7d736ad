#include "features/conversations/views/add_menu_button.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "shared_ui/icons.h"
#include "shared_ui/popup_menu.h"
#include "shared_ui/theme.h"

namespace talvek {

AddMenuButton::AddMenuButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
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

void AddMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, _hovered ? theme::kFieldHover : theme::kFieldBackground);
    p.drawPixmap(8, 8,
                 ui::cachedIcon(IconKind::Plus, 16, theme::kTextSecondary, devicePixelRatioF()));
}

void AddMenuButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void AddMenuButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void AddMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4)));
}
}  // namespace talvek

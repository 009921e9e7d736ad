#include "features/conversations/views/add_menu_button.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "shared_ui/count_capsule.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/spinner.h"
#include "shared_ui/icons.h"

namespace talvek {

namespace {
const QColor kTitleColor(0x1F, 0x27, 0x33);
}  // namespace

_AddMenuButton::_AddMenuButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QMenu* _AddMenuButton::buildMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qreal dpr = devicePixelRatioF();
    auto* add = menu->addAction(QIcon(iconPixmap(IconKind::PersonAdd, 18, kTitleColor, dpr)),
                                QStringLiteral("加好友/群"));
    add->setData(QStringLiteral("add"));
    auto* group = menu->addAction(QIcon(iconPixmap(IconKind::TwoBubbles, 18, kTitleColor, dpr)),
                                  QStringLiteral("发起群聊"));
    group->setData(QStringLiteral("group"));
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        // The dialogs open with their features; until then the entries are
        // inert.
        if (a->data() == QStringLiteral("add") && onAddFriend) onAddFriend();
        if (a->data() == QStringLiteral("group") && onCreateGroup) onCreateGroup();
    });
    return menu;
}

void _AddMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, _hovered ? QColor(0xE8, 0xEB, 0xEF) : QColor(0xF0, 0xF2, 0xF5));
    p.drawPixmap(8, 8,
                 ui::cachedIcon(IconKind::Plus, 16, QColor(0x5B, 0x65, 0x77), devicePixelRatioF()));
}

void _AddMenuButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void _AddMenuButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void _AddMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4)));
}
}  // namespace talvek

/*
 * Opens a new two-entry popup menu just below the button on each click and turns the chosen entry
 * into one of the class's signals, leaving the response to whoever connects to them.
 */
#include "features/conversations/views/add_menu_button.h"

#include <QMenu>

#include "shared_ui/icons.h"
#include "shared_ui/popup_menu.h"

namespace talvek {

AddMenuButton::AddMenuButton(QWidget* parent) : SearchPlusButton(parent) {
    setAccessibleName(QStringLiteral("添加"));
    connect(this, &QAbstractButton::clicked, this,
            [this] { buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4))); });
}

QMenu* AddMenuButton::buildMenu() {
    auto* menu = new PopupMenu(this);
    // Every call builds another menu, so each one deletes itself on closing; otherwise they would
    // pile up as children of the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* add = menu->addEntry(IconKind::PersonAdd, QStringLiteral("加好友/群"));
    add->setObjectName(QStringLiteral("add"));
    connect(add, &QAction::triggered, this, &AddMenuButton::addFriendRequested);
    QAction* group = menu->addEntry(IconKind::TwoBubbles, QStringLiteral("发起群聊"));
    group->setObjectName(QStringLiteral("group"));
    connect(group, &QAction::triggered, this, &AddMenuButton::createGroupRequested);
    return menu;
}

}  // namespace talvek

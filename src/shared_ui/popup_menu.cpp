/*
 * Builds menu entries with icons and recolours the destructive ones. addDangerEntry() marks the
 * action with a dynamic property, and initStyleOption() looks for that mark each time an item's
 * option is filled. The icon's colour is fixed when the entry is added, the label's only when it
 * is painted.
 */
#include "shared_ui/popup_menu.h"

#include <QStyleOptionMenuItem>

#include "shared_ui/theme.h"

namespace talvek {

namespace {
const char* const kDangerProperty = "talvekDanger";
constexpr int kIconSize = 18;
}  // namespace

PopupMenu::PopupMenu(QWidget* parent) : QMenu(parent) {}

QIcon PopupMenu::icon(IconKind kind, const QColor& color) const {
    const QPixmap pixmap = iconPixmap(kind, kIconSize, color, devicePixelRatioF());
    // The same picture in every state: no style tints a hovered icon.
    QIcon icon;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
        icon.addPixmap(pixmap, mode);
    return icon;
}

QAction* PopupMenu::addEntry(IconKind kind, const QString& label) {
    return addAction(icon(kind, theme::kText), label);
}

QAction* PopupMenu::addDangerEntry(IconKind kind, const QString& label) {
    QAction* action = addAction(icon(kind, theme::kError), label);
    action->setProperty(kDangerProperty, true);
    return action;
}

bool PopupMenu::isDanger(const QAction* action) {
    // An action without the property gives an invalid variant, which reads as false, so ordinary
    // entries need no mark.
    return action && action->property(kDangerProperty).toBool();
}

void PopupMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    // The base class fills the option first; done afterwards, it could overwrite the colours set
    // below.
    QMenu::initStyleOption(option, action);
    if (!isDanger(action)) return;
    // Every role a style may draw a menu label with, in every state.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::HighlightedText, QPalette::BrightText}) {
        option->palette.setColor(QPalette::All, role, theme::kError);
    }
}

}  // namespace talvek

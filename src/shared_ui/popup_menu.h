#pragma once

#include <QMenu>

#include "shared_ui/icons.h"

namespace talvek {

// The application's popup menu: entries with a line icon and a label, and
// destructive entries ("删除该聊天", a message's delete) drawn in the theme's
// error colour, label and icon, also while hovered. A style-sheet selector
// cannot reach one QMenu item, so the colour goes into each item's style
// option as the menu paints it.
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr);

    // An entry with `icon` in the text colour.
    QAction* addEntry(IconKind icon, const QString& label);
    // An entry with icon and label in the error colour.
    QAction* addDangerEntry(IconKind icon, const QString& label);

    static bool isDanger(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    QIcon icon(IconKind kind, const QColor& color) const;
};

}  // namespace talvek

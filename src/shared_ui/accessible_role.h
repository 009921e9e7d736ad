#pragma once

class QAbstractButton;
class QWidget;

namespace talvek {

// A checkable button that switches pages (the rail's tabs, the settings
// navigation): a screen reader hears a page tab, selected while checked,
// not a check box.
void reportAsPageTab(QAbstractButton* button);

// A plain widget that acts as a button (it has a slot `click()`): a screen
// reader hears a button whose press calls that slot.
void reportAsButton(QWidget* widget);

}  // namespace talvek

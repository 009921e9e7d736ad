#pragma once

namespace talvek {

// Enter (and the keypad's Enter) activates the focused button as Space
// does: Qt's buttons answer Space only, outside a QDialog. Installed once
// for the whole application; later calls do nothing.
void activateButtonsWithEnter();

}  // namespace talvek

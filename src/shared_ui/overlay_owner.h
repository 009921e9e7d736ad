#pragma once

#include <functional>

class QWidget;

namespace talvek {

// Overlays (dialogs, the picture viewer, an avatar preview, the emoji panel)
// sit on the window, so that they cover all of it, title bar included, but
// they belong to the view that opened them. A tied overlay is closed (by
// `close`) when that view is destroyed, and at once when the page holding
// the view is retired: nothing of a signed-in page stays over the login
// window after a sign-out.
void tieOverlayToView(QWidget* overlay, QWidget* view, std::function<void()> close);

// Closes at once every tied overlay opened from `page` or from an overlay
// being closed with it (a preview opened from a dialog), and the popup menus
// of them all.
void closeOverlaysOf(QWidget* page);

}  // namespace talvek

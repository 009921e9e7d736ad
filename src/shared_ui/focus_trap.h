#pragma once

class QWidget;

namespace talvek {

// Keyboard focus for an overlay that covers its window (a dialog, the
// picture viewer, a preview). While the overlay is the topmost one, focus
// stays inside it: Tab and Shift+Tab cycle through its controls only, and
// focus that would land behind it (a control there taking focus as it
// rebuilds, a hidden control handing focus on) is brought back in. When
// the overlay hides, focus returns to the control that had it when the
// overlay opened, or else into the overlay now on top.
void trapFocus(QWidget* overlay);

// Moves focus to the next (or previous) control inside `overlay`, wrapping
// around; for the overlay's focusNextPrevChild. False when it has none.
bool moveFocusWithin(QWidget* overlay, bool next);

// The topmost shown overlay with trapped focus over `window`, if any.
QWidget* topmostOverlay(QWidget* window);

}  // namespace talvek

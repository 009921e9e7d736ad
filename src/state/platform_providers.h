#pragma once

// Providers of what the program gets from its platform: time, the preference
// store, the window's focus and the desktop services that main() chooses.

#include <memory>

#include "core/graph/graph.h"
#include "platform/file_picker.h"
#include "platform/image_clipboard.h"
#include "platform/taskbar.h"

namespace talvek {

class Clock;
class PreferenceStore;

// The clock of every timer and "now"; tests override it with a ManualClock.
extern const ValueProvider<Clock*> clockProvider;
// Always overridden at the root with the store opened by main().
extern const ValueProvider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;
// Whether the window has the focus, as the root sees it.
extern const SettableProvider<bool> windowFocusedProvider;
// The window's taskbar entry (unread badge). Overridden by main with the
// platform's own; nothing is shown without an override.
extern const ValueProvider<std::shared_ptr<Taskbar>> taskbarProvider;
// The open dialog for pictures and videos to send. Overridden by main with
// the platform's own; nothing is picked without an override.
extern const ValueProvider<std::shared_ptr<FilePicker>> filePickerProvider;

// Where a copied picture goes. Overridden by main with the platform's own;
// nothing is copied without an override.
extern const ValueProvider<std::shared_ptr<ImageClipboard>> imageClipboardProvider;

}  // namespace talvek

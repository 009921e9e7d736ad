/*
 * Gives the rest of the graph its clock, its preference store, the window's focus and the desktop
 * services. The desktop services fall back to null objects, so their users need no null checks,
 * but the preference store has no fallback.
 */
#include "state/platform_providers.h"

#include "core/async/clock.h"
#include "core/storage/preference_store.h"

namespace talvek {

// Hands out the address of the shared system clock; the graph does not own it.
const ValueProvider<Clock*> clockProvider("clockProvider", [](Ref&) { return &Clock::system(); });

const ValueProvider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider(
    "preferenceStoreProvider", [](Ref&) -> std::shared_ptr<PreferenceStore> {
        // Throwing makes a forgotten override show at the first read, instead of letting settings
        // and tokens go to some default store.
        throw NotImplementedError(
            "preferenceStoreProvider 必须在 main() 中用已打开的实例覆盖 (override)");
    });

const SettableProvider<bool> windowFocusedProvider("windowFocusedProvider", true);

const ValueProvider<std::shared_ptr<Taskbar>> taskbarProvider(
    "taskbarProvider",
    [](Ref&) -> std::shared_ptr<Taskbar> { return std::make_shared<NullTaskbar>(); });

const ValueProvider<std::shared_ptr<FilePicker>> filePickerProvider(
    "filePickerProvider",
    [](Ref&) -> std::shared_ptr<FilePicker> { return std::make_shared<NullFilePicker>(); });

const ValueProvider<std::shared_ptr<ImageClipboard>> imageClipboardProvider(
    "imageClipboardProvider",
    [](Ref&) -> std::shared_ptr<ImageClipboard> { return std::make_shared<NullImageClipboard>(); });

}  // namespace talvek

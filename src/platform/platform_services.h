#pragma once

#include <memory>

#include "platform/chime_player.h"
#include "platform/desktop_notifier.h"
#include "platform/file_picker.h"
#include "platform/image_clipboard.h"
#include "platform/taskbar.h"

class QWidget;

namespace talvek {

// The desktop services that differ between operating systems, as the
// program's window uses them.
struct PlatformServices {
    std::shared_ptr<Taskbar> taskbar;
    std::shared_ptr<FilePicker> filePicker;
    std::shared_ptr<ImageClipboard> imageClipboard;
    std::shared_ptr<DesktopNotifier> notifier;
    std::shared_ptr<ChimePlayer> chimePlayer;
};

// This operating system's own implementations for `window` (the build picks
// the one definition that fits).
PlatformServices createPlatformServices(QWidget* window);

}  // namespace talvek

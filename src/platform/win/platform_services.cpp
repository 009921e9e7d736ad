/*
 * Builds the Windows set of platform services, each a newly made shared object.
 */
#include "platform/platform_services.h"

#include "platform/qt/qt_file_picker.h"
#include "platform/win/tray_notifier.h"
#include "platform/win/windows_chime_player.h"
#include "platform/win/windows_image_clipboard.h"
#include "platform/win/windows_taskbar.h"

namespace talvek {

PlatformServices createPlatformServices(QWidget* window) {
    // The order must match what PlatformServices expects; only the taskbar is given the window.
    return {std::make_shared<WindowsTaskbar>(window), std::make_shared<QtFilePicker>(),
            std::make_shared<WindowsImageClipboard>(), std::make_shared<TrayNotifier>(),
            std::make_shared<WindowsChimePlayer>()};
}

}  // namespace talvek

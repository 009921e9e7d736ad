#include "platform/platform_services.h"

#include "platform/linux/unity_launcher_taskbar.h"
#include "platform/qt/qt_file_picker.h"
#include "platform/qt/qt_image_clipboard.h"

namespace talvek {

PlatformServices createPlatformServices(QWidget*) {
    // Docks follow the launcher-entry protocol by the desktop entry's name,
    // not by window.
    return {std::make_shared<UnityLauncherTaskbar>(), std::make_shared<QtFilePicker>(),
            std::make_shared<QtImageClipboard>()};
}

}  // namespace talvek

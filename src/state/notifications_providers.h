#pragma once

// Providers of the notifications: the desktop services they use, the chime
// and the notification centre of the signed-in account.

#include <memory>

#include "core/graph/graph.h"
#include "features/notifications/notification_center.h"
#include "platform/chime_player.h"
#include "platform/desktop_notifier.h"

namespace talvek {

class NotificationSound;
class WindowHost;

// The program's window as the window manager sees it. Overridden by main
// with the one it hands the application root; none without an override.
extern const ValueProvider<WindowHost*> windowHostProvider;
// The desktop's notification service. Overridden by main with the
// platform's own; nothing is shown without an override.
extern const ValueProvider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider;
// The speakers for the notification chime. Overridden by main with the
// platform's own; silent without an override.
extern const ValueProvider<std::shared_ptr<ChimePlayer>> chimePlayerProvider;

// The chime, its file kept in the temporary directory.
extern const ValueProvider<std::shared_ptr<NotificationSound>> notificationSoundProvider;
// The notification centre of the signed-in account: the application root
// watches it while someone is signed in; sign-out drops it.
extern const ControllerProvider<NotificationCenter> notificationCenterProvider;

}  // namespace talvek

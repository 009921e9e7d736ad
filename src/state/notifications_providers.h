#pragma once

// Providers of the notifications: the chime and the notification centre of
// the signed-in account.

#include <memory>

#include "core/graph/graph.h"
#include "features/notifications/notification_center.h"

namespace talvek {

class NotificationSound;

// The chime, its file kept in the temporary directory.
extern const ValueProvider<std::shared_ptr<NotificationSound>> notificationSoundProvider;
// The notification centre of the signed-in account: the application root
// watches it while someone is signed in; sign-out drops it.
extern const ControllerProvider<NotificationCenter> notificationCenterProvider;

}  // namespace talvek

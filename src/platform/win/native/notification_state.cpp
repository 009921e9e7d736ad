/*
 * Asks the shell for the user's notification state and reduces it to yes or no.
 */
#include "platform/win/native/notification_state.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace talvek::win {

bool acceptsNotifications() {
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    if (FAILED(SHQueryUserNotificationState(&state))) return true;
    // QUNS_APP is let through as well.
    return state == QUNS_ACCEPTS_NOTIFICATIONS || state == QUNS_APP;
}

}  // namespace talvek::win

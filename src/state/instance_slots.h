#pragma once

#include <QString>

namespace talvek {

// Which preference directory this running copy uses.
struct InstanceSlot {
    int number = -1;        // 0..63, or -1 when no slot could be claimed
    QString preferenceDir;  // the slot directory, or the application-support directory
};

inline constexpr int kInstanceSlotCount = 64;

// Claims the lowest free instance slot under `appSupportDir`
// (instances/<n>.lock, an exclusive lock on its first byte held until the
// process ends) and creates its directory. Slot 0 inherits a legacy
// preferences.json from `appSupportDir` once. Never fails: with no usable
// directory or every slot taken, the store stays in `appSupportDir`.
InstanceSlot claimInstanceSlot(const QString& appSupportDir);

// The per-user application-support directory ($XDG_DATA_HOME/talvek on Linux).
QString applicationSupportDir();

}  // namespace talvek

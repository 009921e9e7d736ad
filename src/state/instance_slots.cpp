/*
 * Holds the first lock file it can get, counting up from 0, and makes the directory of the same
 * number the preference directory. The result starts as the fallback (-1 and the given directory)
 * and changes only once both the lock and the directory are there, so the early returns hand back
 * that fallback.
 */
#include "state/instance_slots.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/storage/preference_store.h"
#include "platform/process_lock.h"

namespace talvek {

QString applicationSupportDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

InstanceSlot claimInstanceSlot(const QString& appSupportDir) {
    InstanceSlot result;
    result.preferenceDir = appSupportDir;
    // QDir takes an empty path for the working directory, and the slots would be made there.
    if (appSupportDir.isEmpty()) return result;

    const QDir support(appSupportDir);
    const QString instancesDir = support.filePath(QStringLiteral("instances"));
    if (!QDir().mkpath(instancesDir)) return result;
    const QDir instances(instancesDir);
    const QString fileName = QString::fromLatin1(PreferenceStore::kFileName);

    for (int n = 0; n < kInstanceSlotCount; ++n) {
        const QString slot = QString::number(n);
        if (!holdFileLockForProcess(instances.filePath(slot + QStringLiteral(".lock")))) continue;
        const QString slotDir = instances.filePath(slot);
        if (!QDir().mkpath(slotDir)) continue;  // the lock stays held; try the next slot
        if (n == 0) {
            const QString legacy = support.filePath(fileName);
            const QString own = QDir(slotDir).filePath(fileName);
            // Done under lock 0, so two starting copies cannot both copy. A file already in the
            // slot wins, which keeps later starts from bringing the old preferences back.
            if (QFile::exists(legacy) && !QFile::exists(own)) QFile::copy(legacy, own);
        }
        result.number = n;
        result.preferenceDir = slotDir;
        return result;
    }
    return result;
}

}  // namespace talvek

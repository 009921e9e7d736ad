#include "state/instance_slots.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/storage/preference_store.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talvek {

namespace {

// Opens the lock file for appending and locks its first byte without waiting.
// On success the handle is deliberately never closed: the lock lives exactly
// as long as the process.
bool lockSlotFile(const QString& path) {
#ifdef Q_OS_WIN
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED ov{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        CloseHandle(h);
        return false;
    }
    return true;
#else
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    // Open-file-description locks: owned by this descriptor rather than by the
    // process, so two claims inside one process exclude each other as well.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

}  // namespace

QString applicationSupportDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

InstanceSlot claimInstanceSlot(const QString& appSupportDir) {
    InstanceSlot result;
    result.preferenceDir = appSupportDir;
    if (appSupportDir.isEmpty()) return result;

    const QDir support(appSupportDir);
    const QString instancesDir = support.filePath(QStringLiteral("instances"));
    if (!QDir().mkpath(instancesDir)) return result;
    const QDir instances(instancesDir);
    const QString fileName = QString::fromLatin1(PreferenceStore::kFileName);

    for (int n = 0; n < kInstanceSlotCount; ++n) {
        const QString slot = QString::number(n);
        if (!lockSlotFile(instances.filePath(slot + QStringLiteral(".lock")))) continue;
        const QString slotDir = instances.filePath(slot);
        if (!QDir().mkpath(slotDir)) continue;  // the lock stays held; try the next slot
        if (n == 0) {
            const QString legacy = support.filePath(fileName);
            const QString own = QDir(slotDir).filePath(fileName);
            if (QFile::exists(legacy) && !QFile::exists(own)) QFile::copy(legacy, own);
        }
        result.number = n;
        result.preferenceDir = slotDir;
        return result;
    }
    return result;
}

}  // namespace talvek

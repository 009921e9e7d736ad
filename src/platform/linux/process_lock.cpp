#include "platform/process_lock.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace talvek {

bool holdFileLockForProcess(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct flock lock{};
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
    // The descriptor is deliberately never closed: the lock lives exactly as
    // long as the process.
    return true;
}

}  // namespace talvek

#include "platform/win/native/file_lock.h"

#include <windows.h>

namespace talvek::win {

bool holdFileLockForProcess(const wchar_t* path) {
    // LockFileEx needs a handle with read or write access: append-only access
    // would make every lock attempt fail.
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(file);
        return false;
    }
    return true;
}

}  // namespace talvek::win

/*
 * Converts the path to wide text with backslashes for the native lock function.
 */
#include "platform/process_lock.h"

#include <QDir>

#include "platform/win/native/file_lock.h"

namespace talvek {

bool holdFileLockForProcess(const QString& path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return win::holdFileLockForProcess(native.c_str());
}

}  // namespace talvek

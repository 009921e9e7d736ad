#pragma once

#include <QString>

namespace talvek {

// Takes an exclusive lock on the first byte of the file at `path` (created
// when missing, never truncated) without waiting. On success the lock is held
// until the process ends, however it ends: the operating system releases it.
// False when another holder has it or the file cannot be opened.
bool holdFileLockForProcess(const QString& path);

}  // namespace talvek

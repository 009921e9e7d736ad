#pragma once

// Windows API only (no Qt), so that it also builds with a cross compiler.

namespace talvek::win {

// Opens (or creates, never truncating) the file at `path` for writing and
// locks its first byte exclusively without waiting. On success the handle is
// deliberately never closed, so the lock lasts exactly as long as the
// process. False when another process holds the lock or the file cannot be
// opened.
bool holdFileLockForProcess(const wchar_t* path);

}  // namespace talvek::win

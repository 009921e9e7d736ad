#pragma once

// Windows API only (no Qt), so that it also builds with a cross compiler.

namespace talvek::win {

// Starts the WAV file at `path` and returns at once (SND_FILENAME |
// SND_ASYNC); a sound still playing is replaced. False when it cannot be
// played.
bool playSoundFile(const wchar_t* path);
// Starts the system's "SystemAsterisk" sound (SND_ALIAS | SND_ASYNC);
// failures are ignored.
void playSystemAsterisk();

}  // namespace talvek::win

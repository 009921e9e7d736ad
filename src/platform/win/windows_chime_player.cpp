/*
 * Passes a chime's path to the native player as wide text with backslashes, or starts the system
 * sound instead.
 */
#include "platform/win/windows_chime_player.h"

#include <QDir>

#include <string>

#include "platform/win/native/play_sound.h"

namespace talvek {

bool WindowsChimePlayer::playFile(const QString& path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return win::playSoundFile(native.c_str());
}

void WindowsChimePlayer::playFallback() {
    win::playSystemAsterisk();
}

}  // namespace talvek

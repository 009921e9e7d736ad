/*
 * Starts sounds through PlaySoundW, by file or by alias.
 */
#include "platform/win/native/play_sound.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

namespace talvek::win {

bool playSoundFile(const wchar_t* path) {
    // Given a null name, PlaySoundW would stop the current sound instead.
    if (path == nullptr || *path == L'\0') return false;
    return PlaySoundW(path, nullptr, SND_FILENAME | SND_ASYNC) != FALSE;
}

void playSystemAsterisk() {
    PlaySoundW(L"SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC);
}

}  // namespace talvek::win

#pragma once

#include "platform/chime_player.h"

namespace talvek {

// The chime through the Windows sound API (PlaySound, asynchronous); the
// fallback is the system's "SystemAsterisk" sound.
class WindowsChimePlayer final : public ChimePlayer {
public:
    bool playFile(const QString& path) override;
    void playFallback() override;
};

}  // namespace talvek

#pragma once

#include <QPointer>
#include <QString>

#include "platform/chime_player.h"

class QSoundEffect;

namespace talvek {

// The chime through Qt Multimedia; the fallback is the sound theme's
// "message-new-instant" through libcanberra. A machine without an audio
// output plays nothing and is never held up: the device is looked for
// first, and libcanberra, which may have to reach a sound server, runs off
// the interface thread.
class LinuxChimePlayer final : public ChimePlayer {
public:
    LinuxChimePlayer();
    ~LinuxChimePlayer() override;

    bool playFile(const QString& path) override;
    void playFallback() override;

private:
    QPointer<QSoundEffect> _effect;
};

}  // namespace talvek

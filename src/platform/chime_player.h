#pragma once

#include <QString>

namespace talvek {

// Plays the notification chime on the machine's speakers. Both calls return
// at once; playback goes on by itself, and a new chime replaces one that is
// still playing.
class ChimePlayer {
public:
    virtual ~ChimePlayer() = default;
    // Starts the WAV file at `path`; false when it cannot be played (no audio
    // device, a sound system that refuses it). A failure found only later
    // falls back by itself.
    virtual bool playFile(const QString& path) = 0;
    // The desktop's own new-message sound, or nothing where there is none.
    virtual void playFallback() = 0;
};

// Plays nothing (no audio, tests).
class SilentChimePlayer final : public ChimePlayer {
public:
    bool playFile(const QString&) override { return false; }
    void playFallback() override {}
};

}  // namespace talvek

#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace talvek {

class ChimePlayer;

// The chime that goes with a notification: synthesised once, kept as a WAV
// file in the temporary directory (shared by every running copy and reused
// by later runs), and played through the chime player; when the file cannot
// be had or played, the player's fallback sound instead. Never fails.
class NotificationSound {
public:
    // `directory`: where the file lives (the temporary directory).
    NotificationSound(std::shared_ptr<ChimePlayer> player, QString directory);

    void play();
    // The chime file, written when it is missing or holds anything but the
    // chime; none when it cannot be written (the next call tries again).
    std::optional<QString> ensureWav();

    static QString fileName() { return QStringLiteral("talvek_notify_v1.wav"); }

private:
    std::shared_ptr<ChimePlayer> _player;
    QString _path;
    bool _ready = false;  // the file at _path is known to hold the chime
};

}  // namespace talvek

#include "features/notifications/notification_sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include "core/utils/chime_wav.h"
#include "core/utils/log_categories.h"
#include "platform/chime_player.h"

namespace talvek {

namespace {

// The file holds exactly the chime. The temporary directory may be shared
// with other users, so a file left there is checked before it is played or
// handed to the desktop, never trusted by its name alone.
bool holdsChime(const QString& path, const QByteArray& chime) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != chime.size()) return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == chime;
}

// Writes the chime under a name of its own and renames it into place: a
// reader never sees half a file, and whatever stood under the name (a link
// included) is replaced, never followed or written through.
bool writeChime(const QString& path, const QByteArray& chime) {
    QTemporaryFile part(
        QFileInfo(path).dir().filePath(QStringLiteral("talvek_notify_XXXXXX.part")));
    if (!part.open() || part.write(chime) != chime.size() || !part.flush()) {
        qCDebug(lcNotifications) << "chime file not written:" << path << part.errorString();
        return false;
    }
    // Other users' copies may read it (and check it) too.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(part.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), failed);
    if (failed) {
        qCDebug(lcNotifications) << "chime file not put in place:" << path
                                 << QString::fromStdString(failed.message());
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

}  // namespace

NotificationSound::NotificationSound(std::shared_ptr<ChimePlayer> player, QString directory)
    : _player(std::move(player)), _path(directory + u'/' + fileName()) {}

std::optional<QString> NotificationSound::ensureWav() {
    if (_ready) return _path;
    const QByteArray chime = buildChimeWav();
    if (!holdsChime(_path, chime) && !writeChime(_path, chime)) return std::nullopt;
    _ready = true;
    return _path;
}

void NotificationSound::play() {
    if (!_player) return;
    const std::optional<QString> path = ensureWav();
    if (path && _player->playFile(*path)) return;
    _player->playFallback();
}

}  // namespace talvek

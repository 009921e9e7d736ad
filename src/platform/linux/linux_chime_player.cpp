#include "platform/linux/linux_chime_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QThreadPool>
#include <QUrl>

#include <canberra.h>

#include <mutex>

#include "core/utils/log_categories.h"

namespace talvek {

namespace {

bool hasAudioOutput() {
    // Without a device a sound effect reports itself ready and then never
    // finishes playing.
    return !QMediaDevices::defaultAudioOutput().isNull();
}

// One libcanberra context for the whole run: a sound it plays stops when its
// context goes. Made and used on pool threads only.
ca_context* canberra() {
    static ca_context* context = nullptr;
    static std::once_flag made;
    std::call_once(made, [] {
        if (ca_context_create(&context) != CA_SUCCESS) context = nullptr;
    });
    return context;
}

}  // namespace

LinuxChimePlayer::LinuxChimePlayer() = default;

LinuxChimePlayer::~LinuxChimePlayer() {
    delete _effect;
}

bool LinuxChimePlayer::playFile(const QString& path) {
    if (!hasAudioOutput()) {
        qCDebug(lcNotifications) << "no audio output: no chime";
        return false;
    }
    const QUrl source = QUrl::fromLocalFile(path);
    if (!_effect) {
        _effect = new QSoundEffect;
        QObject::connect(_effect, &QSoundEffect::statusChanged, _effect, [this] {
            if (_effect && _effect->status() == QSoundEffect::Error) {
                qCDebug(lcNotifications) << "chime not played:" << _effect->source();
                playFallback();
            }
        });
    }
    if (_effect->source() != source) _effect->setSource(source);
    _effect->play();
    return true;
}

void LinuxChimePlayer::playFallback() {
    if (!hasAudioOutput()) return;
    QThreadPool::globalInstance()->start([] {
        ca_context* context = canberra();
        if (!context) return;
        const int result = ca_context_play(context, 0, CA_PROP_EVENT_ID, "message-new-instant",
                                           CA_PROP_EVENT_DESCRIPTION, "岚舟 new message", nullptr);
        if (result != CA_SUCCESS) {
            qCDebug(lcNotifications) << "sound theme chime not played:" << ca_strerror(result);
        }
    });
}

}  // namespace talvek

/*
 * Finds the picture of a message in the network image cache and falls back to the model's local
 * image while the cache has none. Running and failed loads are remembered by URL and width, so
 * repeated calls start no second load and do not retry a failed one; failures are kept as long as
 * this object lives. Each finished load emits arrived() with the message id.
 */
#include "features/chat/views/bubble_pictures.h"

#include "features/chat/views/chat_message_model.h"
#include "shared_ui/image_cache.h"

namespace talvek {

namespace {
// The decoded width kept for a sticker and for an image.
int decodedWidthOf(const Message& m) {
    return m.type == MessageType::sticker ? 280 : 720;
}
QString loadKey(const QString& url, int width) {
    return url + u'@' + QString::number(width);
}
}  // namespace

BubblePictures::BubblePictures(const ChatMessageModel* model, std::shared_ptr<ImageCache> images,
                               QObject* parent)
    : QObject(parent), _model(model), _images(std::move(images)) {}

bool BubblePictures::isPicture(const Message& m) const {
    if (m.type != MessageType::image && m.type != MessageType::sticker) return false;
    return Message::fullUrlOf(m.mediaUrl()).has_value() || !m.localBytes().isEmpty() ||
           !_model->localImage(m).isNull();
}

QImage BubblePictures::pictureOf(const Message& m) {
    const auto url = Message::fullUrlOf(m.mediaUrl());
    const int width = decodedWidthOf(m);
    if (url) {
        const CachedImage c = _images->cached(*url, width);
        if (!c.isNull()) return c.image;
        const QString key = loadKey(*url, width);
        if (!_loading.contains(key) && !_failed.contains(key)) {
            // Entered before the load starts, so a callback that comes at once finds the key to
            // remove.
            _loading.insert(key);
            // The id is copied because the message reference may no longer be valid when the
            // callback runs.
            const QString id = m.id;
            _images->load(*url, width, this, [this, key, id](const CachedImage& img) {
                _loading.remove(key);
                if (img.isNull()) _failed.insert(key);
                emit arrived(id);
            });
            // If the load ended within the call, its picture can be returned right away.
            const CachedImage now = _images->cached(*url, width);
            if (!now.isNull()) return now.image;
        }
    }
    // The picked picture stands in until the stored one has arrived.
    return _model->localImage(m);
}

bool BubblePictures::failed(const Message& m) const {
    const auto url = Message::fullUrlOf(m.mediaUrl());
    return url && _failed.contains(loadKey(*url, decodedWidthOf(m)));
}

std::optional<qreal> BubblePictures::aspectOf(const Message& m) const {
    if (m.type == MessageType::sticker) return std::nullopt;
    if (const auto url = Message::fullUrlOf(m.mediaUrl())) {
        // Must equal the width decodedWidthOf() gives for an image, or the lookup would ask for a
        // size that is not loaded here.
        const CachedImage c = _images->cached(*url, 720);
        if (!c.isNull() && c.originalSize.width() > 0 && c.originalSize.height() > 0) {
            // The cast avoids integer division: 300 by 400 gives 0.75, not 0.
            return qreal(c.originalSize.width()) / c.originalSize.height();
        }
    }
    const QImage local = _model->localImage(m);
    if (!local.isNull() && local.height() > 0) return qreal(local.width()) / local.height();
    return std::nullopt;
}

}  // namespace talvek

#pragma once

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "data/models/message.h"

namespace talvek {

class ChatMessageModel;
class ImageCache;

// The pictures of image and sticker bubbles: the picked bytes of a picture
// being sent first, then the network image cache, whose loads it starts and
// whose failures it remembers.
class BubblePictures : public QObject {
    Q_OBJECT
public:
    BubblePictures(const ChatMessageModel* model, std::shared_ptr<ImageCache> images,
                   QObject* parent = nullptr);

    // Whether the message is drawn as a picture (a URL or local bytes).
    bool isPicture(const Message& m) const;
    // The picture: local bytes first, then the network cache (starting a
    // load). Null while loading or after a failure.
    QImage pictureOf(const Message& m);
    bool failed(const Message& m) const;
    // Aspect ratio of an image's picture once known (never for stickers).
    std::optional<qreal> aspectOf(const Message& m) const;

signals:
    // A load for the message ended, with a picture or with a failure.
    void arrived(const QString& messageId);

private:
    const ChatMessageModel* _model;
    std::shared_ptr<ImageCache> _images;
    QSet<QString> _loading;
    QSet<QString> _failed;
};

}  // namespace talvek

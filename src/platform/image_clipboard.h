#pragma once

#include <QByteArray>

namespace talvek {

// The system clipboard as a picture's destination: other programs paste what
// was put there as an image.
class ImageClipboard {
public:
    virtual ~ImageClipboard() = default;
    // Decodes `encoded` (PNG, JPEG, GIF, BMP, WebP, ...) and puts the picture
    // on the clipboard. False for data that is no picture, a picture too large
    // to hold, or a clipboard that refused it; nothing stays allocated then.
    virtual bool copyImage(const QByteArray& encoded) = 0;
};

// Copies nothing (where there is no clipboard).
class NullImageClipboard final : public ImageClipboard {
public:
    bool copyImage(const QByteArray&) override { return false; }
};

}  // namespace talvek

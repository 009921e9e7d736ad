#pragma once

#include "platform/image_clipboard.h"

namespace talvek {

// The picture through QClipboard, which serves it to other programs as PNG
// (and whatever else they ask for) on X11 and Wayland alike.
class QtImageClipboard final : public ImageClipboard {
public:
    bool copyImage(const QByteArray& encoded) override;
};

}  // namespace talvek

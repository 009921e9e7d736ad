#pragma once

#include "platform/image_clipboard.h"

namespace talvek {

// The picture as a CF_DIB block, written straight into the clipboard's
// memory, which every Windows program can paste.
class WindowsImageClipboard final : public ImageClipboard {
public:
    bool copyImage(const QByteArray& encoded) override;
};

}  // namespace talvek

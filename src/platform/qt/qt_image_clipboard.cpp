#include "platform/qt/qt_image_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/clipboard_bitmap.h"

namespace talvek {

bool QtImageClipboard::copyImage(const QByteArray& encoded) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    // The same decoding and limits as the Windows bitmap, so a picture copies
    // (or is refused) alike on every system.
    const QImage image = clipboardBitmap::decode(encoded);
    if (image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

}  // namespace talvek

/*
 * Decodes the picture, then has the native publisher allocate the block and call back to get it
 * written.
 */
#include "platform/win/windows_image_clipboard.h"

#include "platform/qt/clipboard_bitmap.h"
#include "platform/win/native/clipboard_dib.h"

namespace talvek {

bool WindowsImageClipboard::copyImage(const QByteArray& encoded) {
    const QImage image = clipboardBitmap::decode(encoded);
    if (image.isNull()) return false;
    const std::size_t size = clipboardBitmap::blockSize(image.width(), image.height());
    // The callback is a plain function pointer and cannot capture, so the image travels through
    // `context`.
    return win::publishClipboardDib(
        size,
        [](unsigned char* block, void* context) {
            clipboardBitmap::write(*static_cast<const QImage*>(context), block);
        },
        const_cast<QImage*>(&image));
}

}  // namespace talvek

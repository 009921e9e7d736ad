#pragma once

// The picture as the Windows clipboard's device-independent bitmap: a
// 40-byte BITMAPINFOHEADER followed by 24-bit rows, bottom row first, each
// padded to a multiple of 4 bytes, with transparency blended over white.
// Plain Qt, so that it is built and tested on every system.

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <optional>

namespace talvek::clipboardBitmap {

inline constexpr std::size_t headerSize = 40;

// Bytes of one row of `width` pixels, padding included.
std::size_t rowSize(int width);
// Bytes of the whole block; 0 for an empty picture.
std::size_t blockSize(int width, int height);

// The picture in `bytes` as four channels (QImage::Format_ARGB32), or a null
// image for data that is no picture or one too large to hold.
QImage decode(const QByteArray& bytes);

// Writes the header and every row of `image` (as `decode` gives it) into
// `block`, which holds blockSize(width, height) bytes. One pass, no copy of
// the pixels: the clipboard's own memory is written directly.
void write(const QImage& image, unsigned char* block);

// The whole block for encoded picture bytes; none when they are no picture.
std::optional<QByteArray> fromEncoded(const QByteArray& bytes);

}  // namespace talvek::clipboardBitmap

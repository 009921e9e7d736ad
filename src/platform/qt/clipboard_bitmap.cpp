#include "platform/qt/clipboard_bitmap.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

namespace talvek::clipboardBitmap {

namespace {
// A picture past these is refused rather than decoded: its four-channel
// pixels alone would take a quarter of a gigabyte.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
constexpr int kMaxSide = 32768;

void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xff);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// c × a / 255 + (1 − a / 255) × 255, rounded to the nearest integer. The
// exact value is never half-way between two integers, so integer arithmetic
// gives the same result as rounding halves away from zero.
unsigned char overWhite(int c, int a) {
    const int twice = 2 * (c * a + (255 - a) * 255);
    return static_cast<unsigned char>((twice + 255) / 510);
}
}  // namespace

std::size_t rowSize(int width) {
    if (width <= 0) return 0;
    return ((3 * std::size_t(width) + 3) / 4) * 4;
}

std::size_t blockSize(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return headerSize + rowSize(width) * std::size_t(height);
}

QImage decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide ||
                           qint64(size.width()) * size.height() > kMaxPixels)) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    if (qint64(image.width()) * image.height() > kMaxPixels) return {};
    if (image.format() != QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32);
    return image;
}

void write(const QImage& image, unsigned char* block) {
    const int w = image.width();
    const int h = image.height();
    const std::size_t stride = rowSize(w);
    put32(block + 0, std::uint32_t(headerSize));
    put32(block + 4, std::uint32_t(w));
    put32(block + 8, std::uint32_t(h));  // positive: bottom-up
    put16(block + 12, 1);                // planes
    put16(block + 14, 24);               // bits per pixel
    put32(block + 16, 0);                // BI_RGB
    put32(block + 20, std::uint32_t(stride * std::size_t(h)));
    put32(block + 24, 0);
    put32(block + 28, 0);
    put32(block + 32, 0);
    put32(block + 36, 0);
    for (int r = 0; r < h; ++r) {
        unsigned char* out = block + headerSize + std::size_t(r) * stride;
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - r));
        for (int x = 0; x < w; ++x) {
            const QRgb px = in[x];
            const int a = qAlpha(px);
            if (a == 255) {
                out[0] = static_cast<unsigned char>(qBlue(px));
                out[1] = static_cast<unsigned char>(qGreen(px));
                out[2] = static_cast<unsigned char>(qRed(px));
            } else {
                out[0] = overWhite(qBlue(px), a);
                out[1] = overWhite(qGreen(px), a);
                out[2] = overWhite(qRed(px), a);
            }
            out += 3;
        }
        for (std::size_t pad = 3 * std::size_t(w); pad < stride; ++pad) *out++ = 0;
    }
}

std::optional<QByteArray> fromEncoded(const QByteArray& bytes) {
    const QImage image = decode(bytes);
    if (image.isNull()) return std::nullopt;
    QByteArray block(qsizetype(blockSize(image.width(), image.height())), Qt::Uninitialized);
    write(image, reinterpret_cast<unsigned char*>(block.data()));
    return block;
}

}  // namespace talvek::clipboardBitmap

// The clipboard bitmap as Windows programs read it, checked byte by byte on
// every system.

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include "platform/qt/clipboard_bitmap.h"

using namespace talvek;

namespace {

// A quality of -1 leaves the choice to Qt. The result of save() isn't looked at here: a format
// that can't be written leaves the bytes empty, which buildsTheBlock checks first.
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture from rows of pixels, top row first.
QImage picture(const QList<QList<QRgb>>& rows) {
    // The first row sets the width, so there must be at least one row and the others must be as
    // long. ARGB32 is not premultiplied, so a translucent pixel keeps its exact colour values and
    // the blending can be worked out from them.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, rows[y][x]);
    }
    return image;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The header of a w × h 24-bit bottom-up block whose pixel data is `imageSize` bytes.
QByteArray header(const char* width, const char* height, const char* imageSize) {
    // The arguments are four bytes each in little-endian hex, so 3 is "03000000". The fields are
    // the header's own size (0x28 = 40), width, height, 1 plane, 24 bits, no compression and the
    // image size, 24 bytes in all; the 16 zeros fill up the 40. A positive height means the bottom
    // row comes first.
    return hex("28000000") + hex(width) + hex(height) + hex("0100 1800 00000000") + hex(imageSize) +
           QByteArray(16, '\0');
}

}  // namespace

class ClipboardBitmapTest : public QObject {
    Q_OBJECT
private slots:
    void buildsTheBlock_data();
    void buildsTheBlock();
};

void ClipboardBitmapTest::buildsTheBlock_data() {
    QTest::addColumn<QByteArray>("input");
    // Empty: no block may come out.
    QTest::addColumn<QByteArray>("expected");
    // How far a pixel byte may stray (lossy formats).
    QTest::addColumn<int>("tolerance");

    // Three pixels take 9 bytes, padded to 12, and two rows make 24 = 0x18. Bytes run blue, green,
    // red: qRgb(1, 2, 3) becomes 030201.
    QTest::newRow("3 x 2 opaque: 12-byte rows, bottom row first, 3 zero bytes each")
        << encode(picture({{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                           {qRgb(1, 2, 3), qRgb(10, 20, 30), qRgb(255, 255, 255)}}),
                  "PNG")
        << header("03000000", "02000000", "18000000") + hex("030201 1e140a ffffff 000000"
                                                            "0000ff 00ff00 ff0000 000000")
        << 0;
    // Each channel becomes (c * a + 255 * (255 - a)) / 255. Green 150 at alpha 200 gives 44025 /
    // 255 = 172.6, so 173 = 0xad; cutting off the fraction would give 0xac.
    QTest::newRow("PNG with alpha: blended over white, rounded to nearest")
        << encode(
               picture({{qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 128), qRgba(200, 100, 50, 255)},
                        {qRgba(255, 0, 0, 128), qRgba(10, 20, 30, 1), qRgba(100, 150, 200, 200)}}),
               "PNG")
        << header("03000000", "02000000", "18000000") + hex("7f7fff fefefe d4ad85 000000"
                                                            "ffffff 7f7f7f 3264c8 000000")
        << 0;
    QTest::newRow("1 x 1: one byte of padding")
        << encode(picture({{qRgb(9, 8, 7)}}), "PNG")
        << header("01000000", "01000000", "04000000") + hex("070809 00") << 0;
    QTest::newRow("4 x 1: a row of 12 bytes needs no padding")
        << encode(picture({{qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4)}}), "PNG")
        << header("04000000", "01000000", "0c000000") + hex("010101 020202 030303 040404") << 0;
    // A flat grey has no edges for JPEG to blur, so a small tolerance is enough.
    const QRgb grey = qRgb(128, 128, 128);
    QTest::newRow("JPEG (three channels)")
        << encode(picture({{grey, grey, grey}, {grey, grey, grey}}), "JPEG", 100)
        << header("03000000", "02000000", "18000000") +
               hex("808080 808080 808080 000000 808080 808080 808080 000000")
        << 3;

    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(15);
    for (char& c : noise) c = char(random.bounded(256));
    QTest::newRow("random bytes") << noise << QByteArray() << 0;
    QTest::newRow("no bytes") << QByteArray() << QByteArray() << 0;
    // The pixels stay unset, as no block may come out of them. At 4 bytes a row the data would be
    // just 160000 bytes; it is the height that is extreme.
    QTest::newRow("a picture too long to hold")
        << encode(QImage(1, 40000, QImage::Format_RGB32), "PNG") << QByteArray() << 0;
}

void ClipboardBitmapTest::buildsTheBlock() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, tolerance);
    // Empty input where a block is expected means the encoder failed, not the conversion.
    QVERIFY(!input.isEmpty() || expected.isEmpty());

    const std::optional<QByteArray> block = clipboardBitmap::fromEncoded(input);
    if (expected.isEmpty()) {
        QVERIFY(!block);
        return;
    }
    QVERIFY(block);
    // The sizes must agree before the loop below, which indexes the block by the expected length.
    QCOMPARE(block->size(), expected.size());
    QCOMPARE(block->left(40), expected.left(40));
    // Padding is exact; pixel bytes within the tolerance.
    const int w = int(qFromLittleEndian<qint32>(expected.constData() + 4));
    const int stride = int(clipboardBitmap::rowSize(w));
    for (int i = 40; i < expected.size(); ++i) {
        // Counted from the end of the 40-byte header. With w = 3 and a stride of 12, columns 0 to
        // 8 hold pixels and 9 to 11 padding.
        const bool padding = (i - 40) % stride >= 3 * w;
        // Through uchar, because a plain char may be signed: 0xff would turn into -1 and spoil the
        // difference.
        const int got = uchar(block->at(i));
        const int want = uchar(expected.at(i));
        if (padding ? got != want : qAbs(got - want) > tolerance) {
            QFAIL(qPrintable(QStringLiteral("byte %1: %2, expected %3").arg(i).arg(got).arg(want)));
        }
    }
}

QTEST_MAIN(ClipboardBitmapTest)
#include "clipboard_bitmap_test.moc"

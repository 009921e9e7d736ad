// The decoded pictures the image cache keeps are bounded by bytes, whatever
// their number: the least recently used go first.

#include <QImage>
#include <QTest>

#include "shared_ui/image_cache.h"

using namespace talvek;

namespace {

// A picture of about `kb` kilobytes (32-bit pixels, 16 pixels per row).
QImage pictureOf(int kb) {
    QImage image(16, kb * 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

}  // namespace

class ImageCacheTest : public QObject {
    Q_OBJECT
private slots:
    void theDefaultBudgetIsBoundedInBytes() {
        ImageCache cache(QStringLiteral("-"));
        QCOMPARE(cache.memoryBudget(), 64LL * 1024 * 1024);
    }

    void evictsTheLeastRecentlyUsedByBytes() {
        ImageCache cache(QStringLiteral("-"));
        cache.setMemoryBudget(1000 * 1024);
        cache.insert(QStringLiteral("a"), pictureOf(400));
        cache.insert(QStringLiteral("b"), pictureOf(400));
        QCOMPARE(cache.memoryBytes(), 800LL * 1024);
        // Using "a" makes "b" the oldest.
        QVERIFY(!cache.cached(QStringLiteral("a")).isNull());
        cache.insert(QStringLiteral("c"), pictureOf(400));
        QVERIFY(cache.memoryBytes() <= cache.memoryBudget());
        QVERIFY(!cache.cached(QStringLiteral("a")).isNull());
        QVERIFY(cache.cached(QStringLiteral("b")).isNull());
        QVERIFY(!cache.cached(QStringLiteral("c")).isNull());

        // Many small pictures push out a large one: bytes count, not entries.
        for (int i = 0; i < 100; ++i) cache.insert(QString::number(i), pictureOf(4));
        QVERIFY(cache.memoryBytes() <= cache.memoryBudget());
        QVERIFY(cache.cached(QStringLiteral("a")).isNull());
        QVERIFY(!cache.cached(QStringLiteral("99")).isNull());
    }

    void aPictureLargerThanTheBudgetIsNotKept() {
        ImageCache cache(QStringLiteral("-"));
        cache.setMemoryBudget(100 * 1024);
        cache.insert(QStringLiteral("small"), pictureOf(10));
        cache.insert(QStringLiteral("huge"), pictureOf(200));
        QVERIFY(cache.cached(QStringLiteral("huge")).isNull());
        QVERIFY(!cache.cached(QStringLiteral("small")).isNull());
        QCOMPARE(cache.memoryBytes(), 10LL * 1024);
    }

    void aSmallerBudgetEvictsAtOnce() {
        ImageCache cache(QStringLiteral("-"));
        for (int i = 0; i < 8; ++i) cache.insert(QString::number(i), pictureOf(100));
        QCOMPARE(cache.memoryBytes(), 800LL * 1024);
        cache.setMemoryBudget(300 * 1024);
        QVERIFY(cache.memoryBytes() <= 300LL * 1024);
        QVERIFY(!cache.cached(QStringLiteral("7")).isNull());
        QVERIFY(cache.cached(QStringLiteral("0")).isNull());
    }
};

QTEST_MAIN(ImageCacheTest)
#include "image_cache_test.moc"

// The decoded pictures the image cache keeps are bounded by bytes, whatever
// their number: the least recently used go first.

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "shared_ui/image_cache.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// A picture of about `kb` kilobytes (32-bit pixels, 16 pixels per row).
QImage pictureOf(int kb) {
    // Each row is 16 pixels of 4 bytes, 64 bytes, so kb * 16 rows come to exactly kb * 1024 bytes:
    // pictureOf(400) has 6400 rows and 409600 bytes. The exact size comparisons below rest on
    // this.
    QImage image(16, kb * 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The files under `dir`, with their sizes.
qint64 filesUnder(const QString& dir, int* count) {
    // Hidden files and subdirectories are included, so a leftover anywhere below `dir` shows up in
    // the checks. Directories themselves are not counted: an empty tree still gives 0. The count
    // restarts on each call, so one variable can serve several calls.
    qint64 bytes = 0;
    *count = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += it.nextFileInfo().size();
        ++*count;
    }
    return bytes;
}

}  // namespace

// Each test builds its own ImageCache, so budgets and entries do not carry over from one test to
// the next.
class ImageCacheTest : public QObject {
    Q_OBJECT
private slots:
    void theDefaultBudgetIsBoundedInBytes() {
        ImageCache cache(QStringLiteral("-"));
        QCOMPARE(cache.memoryBudget(), 64LL * 1024 * 1024);
    }

    void evictsTheLeastRecentlyUsedByBytes() {
        ImageCache cache(QStringLiteral("-"));
        // Room for two pictures of 400 KB (800) but not for a third (1200).
        cache.setMemoryBudget(1000 * 1024);
        cache.insert(QStringLiteral("a"), pictureOf(400));
        cache.insert(QStringLiteral("b"), pictureOf(400));
        QCOMPARE(cache.memoryBytes(), 800LL * 1024);
        // Using "a" makes "b" the oldest.
        QVERIFY(!cache.cached(QStringLiteral("a")).isNull());
        // The third picture would bring the total to 1200 KB; dropping one old picture brings it
        // back to 800. Reading a picture counts as use, so "b" has to go although it was inserted
        // after "a".
        cache.insert(QStringLiteral("c"), pictureOf(400));
        QVERIFY(cache.memoryBytes() <= cache.memoryBudget());
        QVERIFY(!cache.cached(QStringLiteral("a")).isNull());
        QVERIFY(cache.cached(QStringLiteral("b")).isNull());
        QVERIFY(!cache.cached(QStringLiteral("c")).isNull());

        // Many small pictures push out a large one: bytes count, not entries.
        for (int i = 0; i < 100; ++i) cache.insert(QString::number(i), pictureOf(4));
        // "a" and "c" take 800 KB and the 100 small pictures 400 more, 1200 in all against a
        // budget of 1000. "a" was read before "c" in the checks above, so it is now the oldest and
        // goes first.
        QVERIFY(cache.memoryBytes() <= cache.memoryBudget());
        QVERIFY(cache.cached(QStringLiteral("a")).isNull());
        QVERIFY(!cache.cached(QStringLiteral("99")).isNull());
    }

    void aPictureLargerThanTheBudgetIsNotKept() {
        ImageCache cache(QStringLiteral("-"));
        cache.setMemoryBudget(100 * 1024);
        cache.insert(QStringLiteral("small"), pictureOf(10));
        cache.insert(QStringLiteral("huge"), pictureOf(200));
        // The oversized picture must be refused without evicting others: making room for it in the
        // usual way would throw out "small" and still not be enough.
        QVERIFY(cache.cached(QStringLiteral("huge")).isNull());
        QVERIFY(!cache.cached(QStringLiteral("small")).isNull());
        QCOMPARE(cache.memoryBytes(), 10LL * 1024);
    }

    void aSmallerBudgetEvictsAtOnce() {
        ImageCache cache(QStringLiteral("-"));
        // 800 KB is far below the default budget, so nothing is evicted before the budget shrinks.
        for (int i = 0; i < 8; ++i) cache.insert(QString::number(i), pictureOf(100));
        QCOMPARE(cache.memoryBytes(), 800LL * 1024);
        cache.setMemoryBudget(300 * 1024);
        // No insert happens in between, so the setter itself has to trim. At most three pictures
        // of 100 KB fit, and the newest ones stay.
        QVERIFY(cache.memoryBytes() <= 300LL * 1024);
        QVERIFY(!cache.cached(QStringLiteral("7")).isNull());
        QVERIFY(cache.cached(QStringLiteral("0")).isNull());
    }

    // The size is that of the files on disk (decoded pictures in memory are
    // not on disk); clearing empties both layers, takes the files off the
    // disk, and leaves a cache that fills again.
    void clearingFreesMemoryAndDisk() {
        // The directory and the server are declared before the cache and so outlive it, since
        // locals are destroyed in reverse order.
        QTemporaryDir disk;
        test::ScriptedHttpServer server;
        ImageCache cache(disk.path());
        QImage noise(64, 64, QImage::Format_ARGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb(x * 4, y * 4, x ^ y));
        }
        const QByteArray bytes = png(noise);
        const auto serve = [&](const char* name) {
            test::ScriptedReply reply = test::ScriptedReply::text(200, bytes, "image/png");
            reply.headers.append(
                qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=31536000")));
            server.enqueue(QString::fromLatin1(name), reply);
        };
        int loaded = 0;
        // The reply is queued before the request that will consume it. Only non-null pictures are
        // counted, so a failed download leaves `loaded` short and the wait below times out.
        const auto load = [&](const char* name) {
            serve(name);
            cache.load(server.baseUrl() + QString::fromLatin1(name), 0, nullptr,
                       [&loaded](const CachedImage& image) { loaded += image.isNull() ? 0 : 1; });
        };
        load("/a.png");
        load("/b.png");
        // Both conditions are needed: the callback tells that a picture was decoded, holdsFile()
        // that its file can be counted on disk.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return loaded == 2 && cache.holdsFile(server.baseUrl() + "/a.png") &&
                       cache.holdsFile(server.baseUrl() + "/b.png");
            },
            10000));
        cache.insert(QStringLiteral("local"), pictureOf(400));

        int files = 0;
        const qint64 onDisk = filesUnder(disk.path(), &files);
        QVERIFY(files >= 2);
        // A lower bound, because the files may hold more than the picture bytes alone. The exact
        // comparison is the one of diskBytes() with the sum found on disk.
        QVERIFY(onDisk >= 2 * bytes.size());
        QVERIFY(cache.memoryBytes() >= 400LL * 1024);
        QCOMPARE(test::run(cache.diskBytes()).value, std::optional<qint64>(onDisk));

        QVERIFY(!test::runVoid(cache.clear()));
        QCOMPARE(cache.memoryBytes(), 0);
        QCOMPARE(filesUnder(disk.path(), &files), 0);
        QCOMPARE(files, 0);
        QCOMPARE(test::run(cache.diskBytes()).value, std::optional<qint64>(0));
        QVERIFY(cache.cached(server.baseUrl() + "/a.png").isNull());
        QVERIFY(!cache.holdsFile(server.baseUrl() + "/a.png"));

        // The cache goes on working: a picture is downloaded and kept again.
        load("/a.png");
        // `loaded` goes on from 2, so 3 means that one more picture has arrived since the
        // clearing.
        QVERIFY(QTest::qWaitFor(
            [&] { return loaded == 3 && cache.holdsFile(server.baseUrl() + "/a.png"); }, 10000));
        QVERIFY(filesUnder(disk.path(), &files) >= bytes.size());
    }
};

QTEST_MAIN(ImageCacheTest)
#include "image_cache_test.moc"

#include "shared_ui/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThreadPool>

#include "core/async/worker.h"
#include "core/utils/log_categories.h"

namespace talvek {

namespace {
// Decoded pictures kept in memory: enough for every picture of a few open
// chats and the avatars of the lists, and no more, whatever the number of
// chats held.
constexpr qint64 kMemoryBudget = 64LL * 1024 * 1024;

// Costs are counted in kilobytes (QCache counts in int).
qsizetype costOf(const QImage& image) {
    return qMax<qsizetype>(1, (image.sizeInBytes() + 1023) / 1024);
}
constexpr qint64 kDiskBudget = 200LL * 1024 * 1024;

// Every file under `dir`, however deep.
QDirIterator filesUnder(const QString& dir) {
    return QDirIterator(dir, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
}
}  // namespace

const ValueProvider<std::shared_ptr<ImageCache>> imageCacheProvider("imageCacheProvider", [](Ref&) {
    return std::make_shared<ImageCache>();
});

ImageCache::ImageCache(const QString& diskCacheDir, QObject* parent)
    : QObject(parent), _network(new QNetworkAccessManager(this)) {
    setMemoryBudget(kMemoryBudget);
    if (diskCacheDir != QStringLiteral("-")) {
        QString dir = diskCacheDir;
        if (dir.isEmpty()) {
            dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                  QStringLiteral("/images");
        }
        auto* disk = new QNetworkDiskCache(_network);
        disk->setCacheDirectory(dir);
        disk->setMaximumCacheSize(kDiskBudget);
        _network->setCache(disk);
    }
    _network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ImageCache::~ImageCache() {
    *_alive = false;
}

QString ImageCache::keyOf(const QString& url, int maxWidth) {
    return maxWidth > 0 ? url + u'@' + QString::number(maxWidth) : url;
}

CachedImage ImageCache::cached(const QString& url, int maxWidth) const {
    if (const CachedImage* c = _memory.object(keyOf(url, maxWidth))) return *c;
    return {};
}

void ImageCache::insert(const QString& url, const QImage& image, int maxWidth) {
    auto* entry = new CachedImage{image, image.size()};
    _memory.insert(keyOf(url, maxWidth), entry, costOf(image));
}

QString ImageCache::diskDirectory() const {
    const auto* disk = qobject_cast<const QNetworkDiskCache*>(_network->cache());
    return disk ? disk->cacheDirectory() : QString();
}

QCoro::Task<qint64> ImageCache::diskBytes() const {
    const QString dir = diskDirectory();
    if (dir.isEmpty()) co_return 0;
    // (A named function, not a temporary inside co_await: GCC 12 lets such
    // temporaries go too early.)
    std::function<qint64()> count = [dir] {
        qint64 bytes = 0;
        for (QDirIterator files = filesUnder(dir); files.hasNext();) {
            files.next();
            bytes += files.fileInfo().size();
        }
        return bytes;
    };
    const qint64 bytes = co_await onWorkerThread<qint64>(std::move(count));
    co_return bytes;
}

QCoro::Task<> ImageCache::clear() {
    _memory.clear();
    const QString dir = diskDirectory();
    if (dir.isEmpty()) co_return;
    std::weak_ptr<bool> alive = _alive;
    // The files go on a worker: the disk cache's own clearing would walk
    // and delete them all on this thread. A download landing meanwhile may
    // stay.
    std::function<int()> remove = [dir] {
        int failed = 0;
        for (QDirIterator files = filesUnder(dir); files.hasNext();) {
            if (!QFile::remove(files.next())) ++failed;
        }
        return failed;
    };
    const int left = co_await onWorkerThread<int>(std::move(remove));
    if (left > 0) qCDebug(lcUi) << left << "cached picture files could not be removed";
    const auto a = alive.lock();
    if (!a || !*a) co_return;
    // The disk cache keeps its own count of what it holds: let it walk the
    // directory, empty now, and forget the files it knew.
    if (auto* disk = _network->cache()) disk->clear();
}

CachedImage ImageCache::decode(const QByteArray& bytes, int maxWidth) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    if (maxWidth > 0 && size.width() > maxWidth && size.height() > 0) {
        reader.setScaledSize(
            QSize(maxWidth, qMax(1, int(qint64(size.height()) * maxWidth / size.width()))));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (!size.isValid()) size = image.size();
    return {std::move(image), size};
}

bool ImageCache::load(const QString& url, int maxWidth, QObject* context, Callback done) {
    const QString key = keyOf(url, maxWidth);
    if (const CachedImage* c = _memory.object(key)) {
        done(*c);
        return true;
    }
    if (url.isEmpty()) {
        done({});
        return true;
    }
    auto& pending = _pending[key];
    const bool first = pending.waiters.empty();
    pending.waiters.push_back(Waiter{context, context != nullptr, std::move(done)});
    if (!first) return false;
    // A decode of the same picture at another width may already have its
    // bytes on the way: share the download.
    const bool running = downloading(url);
    _widthsByUrl[url].append(maxWidth);
    if (!running) startDownload(url);
    return false;
}

bool ImageCache::downloading(const QString& url) const {
    return !_widthsByUrl.value(url).isEmpty() || _bytesWaiters.contains(url);
}

QByteArray ImageCache::fromDisk(const QString& url) const {
    QAbstractNetworkCache* disk = _network->cache();
    if (disk == nullptr) return {};
    std::unique_ptr<QIODevice> file(disk->data(QUrl(url)));
    if (!file) return {};
    return file->readAll();
}

bool ImageCache::holdsFile(const QString& url) const {
    QAbstractNetworkCache* disk = _network->cache();
    if (disk == nullptr || url.isEmpty()) return false;
    // The entry's file may have gone (cleared by hand, evicted): look at it.
    std::unique_ptr<QIODevice> file(disk->data(QUrl(url)));
    return file != nullptr;
}

void ImageCache::loadBytes(const QString& url, QObject* context, BytesCallback done) {
    if (url.isEmpty()) {
        done({});
        return;
    }
    const QByteArray held = fromDisk(url);
    if (!held.isEmpty()) {
        done(held);
        return;
    }
    const bool running = downloading(url);
    _bytesWaiters[url].push_back(BytesWaiter{context, context != nullptr, std::move(done)});
    if (!running) startDownload(url);
}

void ImageCache::startDownload(const QString& url) {
    ++_downloads;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = _network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && (status == 0 || status < 400);
        onDownloaded(url, ok ? reply->readAll() : QByteArray(), ok);
    });
}

void ImageCache::onDownloaded(const QString& url, const QByteArray& bytes, bool ok) {
    const QList<int> widths = _widthsByUrl.take(url);
    const std::vector<BytesWaiter> bytesWaiters = _bytesWaiters.take(url);
    for (const BytesWaiter& w : bytesWaiters) {
        if (w.hasContext && !w.context) continue;
        w.done(ok ? bytes : QByteArray());
    }
    for (int width : widths) {
        const QString key = keyOf(url, width);
        if (!ok || bytes.isEmpty()) {
            finish(key, {});
            continue;
        }
        // Decoding a large picture would stall a frame: do it on a worker
        // and come back queued.
        std::weak_ptr<bool> alive = _alive;
        ImageCache* self = this;
        QThreadPool::globalInstance()->start([self, alive, key, bytes, width] {
            CachedImage image = decode(bytes, width);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, alive, key, image = std::move(image)] {
                    // Back on the UI thread, where the cache dies: safe to ask.
                    const auto a = alive.lock();
                    if (a && *a) self->finish(key, image);
                },
                Qt::QueuedConnection);
        });
    }
}

void ImageCache::finish(const QString& key, const CachedImage& image) {
    if (!image.isNull()) {
        _memory.insert(key, new CachedImage(image), costOf(image.image));
    }
    const Pending pending = _pending.take(key);
    for (const Waiter& w : pending.waiters) {
        if (w.hasContext && !w.context) continue;
        w.done(image);
    }
}

}  // namespace talvek

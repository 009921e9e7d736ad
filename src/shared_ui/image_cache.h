#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/graph/graph.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace talvek {

// A decoded picture as the cache hands it out: the image, possibly scaled
// down to the width it was asked for, and the size of the picture itself.
struct CachedImage {
    QImage image;
    QSize originalSize;
    bool isNull() const { return image.isNull(); }
};

// The one network image cache of the program: downloads go through a disk
// cache under the user's cache directory, decoded pictures stay in memory,
// keyed by URL and decode width, so the same avatar shown in many places is
// fetched and decoded once. Decoding runs off the UI thread. Everything else
// happens on the UI thread.
class ImageCache : public QObject {
    Q_OBJECT
public:
    // `diskCacheDir` empty: the default cache location; "-" for none (tests).
    explicit ImageCache(const QString& diskCacheDir = QString(), QObject* parent = nullptr);
    ~ImageCache() override;

    using Callback = std::function<void(const CachedImage& image)>;

    // The picture if it is in memory already, else a null image.
    CachedImage cached(const QString& url, int maxWidth = 0) const;

    // Delivers the picture to `done`, at once when it is in memory, later
    // otherwise; a failed load delivers a null image. Nothing is delivered
    // once `context` is gone. `maxWidth` > 0 decodes the picture no wider.
    // Returns true when `done` ran before returning.
    bool load(const QString& url, int maxWidth, QObject* context, Callback done);

    using BytesCallback = std::function<void(const QByteArray& bytes)>;

    // Delivers the picture's encoded bytes to `done`: from the disk cache when
    // it holds them (at once), else downloaded into it, sharing a download
    // already on its way. Failure delivers empty bytes. Nothing is delivered
    // once `context` is gone.
    void loadBytes(const QString& url, QObject* context, BytesCallback done);
    // Whether the disk cache holds the picture's bytes.
    bool holdsFile(const QString& url) const;

    // Puts a decoded picture in memory under `url`, as a load with
    // `maxWidth` would have left it (pictures made locally, tests, the
    // screenshot tour).
    void insert(const QString& url, const QImage& image, int maxWidth = 0);
    // Forgets every picture: those in memory at once, the disk cache's files
    // on a worker thread (a full cache holds thousands), so the interface
    // keeps painting. Completes when the files are gone.
    QCoro::Task<> clear();
    // What the disk cache's files take, in bytes (their sizes, metadata
    // included), counted on a worker thread. Decoded pictures in memory are
    // not on disk and do not count.
    QCoro::Task<qint64> diskBytes() const;
    // The disk cache's directory; empty without one.
    QString diskDirectory() const;

    // The most bytes of decoded pictures kept in memory; past it the least
    // recently used go first. A picture larger than the whole budget is
    // handed out but not kept.
    void setMemoryBudget(qint64 bytes) { _memory.setMaxCost(qMax<qint64>(1, bytes / 1024)); }
    qint64 memoryBudget() const { return qint64(_memory.maxCost()) * 1024; }
    // Bytes of decoded pictures held now (to the kilobyte).
    qint64 memoryBytes() const { return qint64(_memory.totalCost()) * 1024; }

    // Decodes bytes, no wider than `maxWidth` when it is above 0.
    static CachedImage decode(const QByteArray& bytes, int maxWidth);

    // The number of downloads started so far (tests: shared loads).
    int downloadsStarted() const { return _downloads; }

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext;
        Callback done;
    };
    struct Pending {
        std::vector<Waiter> waiters;
    };
    struct BytesWaiter {
        QPointer<QObject> context;
        bool hasContext;
        BytesCallback done;
    };
    static QString keyOf(const QString& url, int maxWidth);
    void finish(const QString& key, const CachedImage& image);
    bool downloading(const QString& url) const;
    void startDownload(const QString& url);
    QByteArray fromDisk(const QString& url) const;
    void onDownloaded(const QString& url, const QByteArray& bytes, bool ok);

    QNetworkAccessManager* _network;
    QCache<QString, CachedImage> _memory;
    // Loads on their way, by key; and which decode widths wait for a URL.
    QHash<QString, Pending> _pending;
    QHash<QString, QList<int>> _widthsByUrl;
    // Who waits for the bytes of a URL being downloaded.
    QHash<QString, std::vector<BytesWaiter>> _bytesWaiters;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _downloads = 0;
};

// The program's one image cache.
extern const ValueProvider<std::shared_ptr<ImageCache>> imageCacheProvider;

}  // namespace talvek

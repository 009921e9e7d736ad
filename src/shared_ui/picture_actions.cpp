#include "shared_ui/picture_actions.h"

#include <QDateTime>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include "core/async/clock.h"
#include "core/async/deferred.h"
#include "core/graph/graph.h"
#include "core/utils/log_categories.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/image_viewer.h"
#include "state/platform_providers.h"

namespace talvek {

namespace {

// Resolves with none when the cache drops the callback unanswered (the
// cache went first), so an awaiting coroutine never hangs.
struct ByteAnswer {
    Deferred<std::optional<QByteArray>> result;
    ~ByteAnswer() { result.resolve(std::nullopt); }
};

// The proposed file's extension, from anywhere in the URL: a query string
// naming ".png" counts too. The bytes are written as they are whatever this
// says.
QString extensionOf(const QString& url) {
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String(".png"))) return QStringLiteral("png");
    if (lower.contains(QLatin1String(".gif"))) return QStringLiteral("gif");
    if (lower.contains(QLatin1String(".webp"))) return QStringLiteral("webp");
    return QStringLiteral("jpg");
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> fetchImageBytes(Graph& graph, QString url) {
    const std::shared_ptr<ImageCache> cache = graph.read(imageCacheProvider);
    if (!cache || url.isEmpty()) co_return std::nullopt;
    Deferred<std::optional<QByteArray>> result;
    {
        auto answer = std::make_shared<ByteAnswer>();
        result = answer->result;
        cache->loadBytes(url, nullptr, [answer](const QByteArray& bytes) {
            answer->result.resolve(bytes.isEmpty() ? std::nullopt
                                                   : std::optional<QByteArray>(bytes));
        });
    }
    co_return co_await result;
}

QCoro::Task<std::optional<QString>> saveImageToDisk(Graph& graph, QWidget* context, QString url) {
    QPointer<QWidget> asker(context);
    const std::shared_ptr<FilePicker> picker = graph.read(filePickerProvider);
    const Clock* clock = graph.read(clockProvider);
    const std::optional<QByteArray> bytes = co_await fetchImageBytes(graph, url);
    if (!bytes || bytes->isEmpty()) co_return std::nullopt;
    // The view that asked went while the bytes came: no dialog for nobody.
    if (context != nullptr && !asker) co_return std::nullopt;
    const QString proposed =
        QStringLiteral("image_%1.%2").arg(clock->nowMs()).arg(extensionOf(url));
    const std::optional<QString> path =
        co_await picker->saveFileName(QStringLiteral("保存图片"), proposed, asker.data());
    if (!path || path->isEmpty()) co_return std::nullopt;
    // Written beside and renamed over the chosen file: a failed write leaves
    // an existing file as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        qCDebug(lcUi) << "saving a picture failed:" << file.errorString();
        co_return std::nullopt;
    }
    co_return *path;
}

QCoro::Task<bool> copyImageToClipboard(Graph& graph, QString url) {
    const std::shared_ptr<ImageClipboard> clipboard = graph.read(imageClipboardProvider);
    const std::optional<QByteArray> bytes = co_await fetchImageBytes(graph, url);
    if (!bytes || bytes->isEmpty() || !clipboard) co_return false;
    co_return clipboard->copyImage(*bytes);
}

ImageViewer* openImageViewer(Graph& graph, QWidget* context, const QString& url) {
    if (context == nullptr || url.isEmpty()) return nullptr;
    auto* viewer = new ImageViewer(graph, context, url);
    viewer->show();
    viewer->setFocus();
    return viewer;
}

}  // namespace talvek

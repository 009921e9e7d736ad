#include "shared_ui/picture_actions.h"

namespace talvek {

QCoro::Task<std::optional<QByteArray>> fetchImageBytes(Graph&, QString) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> saveImageToDisk(Graph&, QWidget*, QString) {
    co_return std::nullopt;
}

QCoro::Task<bool> copyImageToClipboard(Graph&, QString) {
    co_return false;
}

ImageViewer* openImageViewer(Graph&, QWidget*, const QString&) {
    return nullptr;
}

}  // namespace talvek

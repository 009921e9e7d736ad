/*
 * Decodes a resource strictly as PNG; a failed read gives a null image.
 */
#include "shared_ui/bundled_image.h"

#include <QImageReader>

namespace talvek {

QImage bundledPng(const QString& resource) {
    QImageReader reader(resource, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace talvek

#pragma once

#include <QString>

#include <optional>

namespace talvek {

// What a picked file can be sent as, by its extension: a picture or a video with
// its MIME type; none for anything else.
struct SendableMedia {
    bool isVideo = false;
    QString mimeType;
};
std::optional<SendableMedia> sendableMediaOf(const QString& fileName);

// The MIME type an upload declares: the file's own when it is a picture or a
// video, else the usual one of its kind (a pasted picture has no extension).
QString uploadMimeType(const QString& fileName, bool isVideo);

}  // namespace talvek

/*
 * Decides from a file name alone what kind of media it is and which MIME type goes with it. Both
 * functions share one fixed table: a name it does not list gives no value, and the upload type
 * then falls back on the caller's video flag. The file itself is not opened.
 */
#include "features/chat/views/media_types.h"

#include <QHash>

namespace talvek {

namespace {

// The one table of what can be sent, by extension. Fixed here rather than
// read from the system's MIME database: that one differs between machines
// (".heic" is "image/heif" on some) and knows types the service refuses.
const QHash<QString, SendableMedia>& mediaTable() {
    // Built on the first call and then shared. Keys are lower case and without the dot, the form
    // the lookup must bring a name into.
    static const QHash<QString, SendableMedia> table = {
        {QStringLiteral("jpg"), {false, QStringLiteral("image/jpeg")}},
        {QStringLiteral("jpeg"), {false, QStringLiteral("image/jpeg")}},
        {QStringLiteral("png"), {false, QStringLiteral("image/png")}},
        {QStringLiteral("gif"), {false, QStringLiteral("image/gif")}},
        {QStringLiteral("webp"), {false, QStringLiteral("image/webp")}},
        {QStringLiteral("bmp"), {false, QStringLiteral("image/bmp")}},
        {QStringLiteral("heic"), {false, QStringLiteral("image/heic")}},
        {QStringLiteral("heif"), {false, QStringLiteral("image/heif")}},
        {QStringLiteral("mp4"), {true, QStringLiteral("video/mp4")}},
        {QStringLiteral("mov"), {true, QStringLiteral("video/quicktime")}},
        {QStringLiteral("avi"), {true, QStringLiteral("video/x-msvideo")}},
        {QStringLiteral("mkv"), {true, QStringLiteral("video/x-matroska")}},
        {QStringLiteral("webm"), {true, QStringLiteral("video/webm")}},
        {QStringLiteral("m4v"), {true, QStringLiteral("video/x-m4v")}},
        {QStringLiteral("3gp"), {true, QStringLiteral("video/3gpp")}},
        {QStringLiteral("flv"), {true, QStringLiteral("video/x-flv")}},
        {QStringLiteral("wmv"), {true, QStringLiteral("video/x-ms-wmv")}},
    };
    return table;
}

}  // namespace

std::optional<SendableMedia> sendableMediaOf(const QString& fileName) {
    // Only the last dot counts: "a.b.PNG" is looked up as "png". A name ending in a dot gives an
    // empty key, which misses.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return std::nullopt;
    const auto it = mediaTable().constFind(fileName.mid(dot + 1).toLower());
    if (it == mediaTable().constEnd()) return std::nullopt;
    return *it;
}

QString uploadMimeType(const QString& fileName, bool isVideo) {
    // The table wins over isVideo: "clip.mov" with false still gives "video/quicktime".
    if (const auto media = sendableMediaOf(fileName)) return media->mimeType;
    return isVideo ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg");
}

}  // namespace talvek

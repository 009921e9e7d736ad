/*
 * Copies the fields of a version reply's data object, which the update check has already found to
 * be an object, into a plain value, and cuts its notes into lines on request.
 */
#include "features/update/update_info.h"

#include <QJsonValue>
#include <QRegularExpression>

#include "core/utils/json_readers.h"

namespace talvek {

UpdateInfo UpdateInfo::fromJson(const QJsonObject& json) {
    UpdateInfo info;
    // A missing key, the string "true" and the number 1 all compare unequal to a JSON true, so
    // each leaves the flag false.
    info.hasUpdate = json.value(QStringLiteral("hasUpdate")) == QJsonValue(true);
    info.force = json.value(QStringLiteral("force")) == QJsonValue(true);
    info.latestVersion = asText(json.value(QStringLiteral("latestVersion")));
    info.downloadUrl = asText(json.value(QStringLiteral("downloadUrl")));
    info.releaseNotes = asText(json.value(QStringLiteral("releaseNotes")));
    const QString title = asText(json.value(QStringLiteral("title")));
    info.title = title.isEmpty() ? defaultTitle() : title;
    return info;
}

QStringList UpdateInfo::noteLines() const {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    for (const QString& piece : releaseNotes.split(breaks)) {
        const QString line = piece.trimmed();
        // Empty notes, or a break at either end, still yield an empty piece from the split:
        // "\r\nA\n \nB" gives "", "A", " " and "B", of which A and B remain.
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

}  // namespace talvek

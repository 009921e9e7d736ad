#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace talvek {

// What the service says about newer versions of the client.
struct UpdateInfo {
    bool hasUpdate = false;
    bool force = false;  // must be installed before the client can be used
    QString latestVersion;
    QString downloadUrl;
    QString releaseNotes;
    QString title = defaultTitle();

    static QString defaultTitle() { return QStringLiteral("发现新版本"); }

    // The version reply's data object. The two flags count only as JSON
    // booleans; an empty title reads as the default one.
    static UpdateInfo fromJson(const QJsonObject& json);

    // The release notes one line each: trimmed, blank lines dropped.
    QStringList noteLines() const;

    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace talvek

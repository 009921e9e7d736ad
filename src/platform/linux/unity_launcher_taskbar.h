#pragma once

#include <QString>

#include "platform/taskbar.h"

namespace talvek {

// The unread badge on Linux docks and launchers that follow the Unity
// launcher-entry protocol (Ubuntu Dock, Plank, KDE's task manager): the
// session-bus signal com.canonical.Unity.LauncherEntry.Update with the
// count and whether it is shown. The icon file is a Windows notion and is
// not used here.
class UnityLauncherTaskbar final : public Taskbar {
public:
    // `desktopId`: the desktop entry of the application ("talvek.desktop").
    explicit UnityLauncherTaskbar(QString desktopId = QStringLiteral("talvek.desktop"));

    void setOverlayIcon(const QString& iconFile, int count, const QString& description) override;
    void resetOverlayIcon() override;

    QString appUri() const { return QStringLiteral("application://") + _desktopId; }
    static QString objectPath() {
        return QStringLiteral("/com/canonical/unity/launcherentry/talvek");
    }

private:
    void send(qint64 count, bool visible);
    QString _desktopId;
};

}  // namespace talvek

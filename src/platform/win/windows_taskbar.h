#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/taskbar.h"

struct ITaskbarList3;

namespace talvek {

// The taskbar overlay icon of the window on Windows (ITaskbarList3), with
// the badge icons shipped among the application's assets.
class WindowsTaskbar final : public Taskbar {
public:
    explicit WindowsTaskbar(QWidget* window);
    ~WindowsTaskbar() override;

    void setOverlayIcon(const QString& iconFile, int count, const QString& description) override;
    void resetOverlayIcon() override;

private:
    bool ensure();
    QPointer<QWidget> _window;
    ITaskbarList3* _list = nullptr;
};

}  // namespace talvek

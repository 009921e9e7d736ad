#pragma once

#include <QString>

namespace talvek {

// The taskbar entry of the window: an overlay badge with the unread count.
// Implementations send and forget; every failure is swallowed.
class Taskbar {
public:
    virtual ~Taskbar() = default;
    // Shows the badge icon `iconFile` (an application asset path such as
    // "assets/icons/badge_5.ico") for `count` unread messages, described by
    // `description`.
    virtual void setOverlayIcon(const QString& iconFile, int count, const QString& description) = 0;
    virtual void resetOverlayIcon() = 0;
};

// A taskbar that shows nothing (platforms without a badge, tests).
class NullTaskbar final : public Taskbar {
public:
    void setOverlayIcon(const QString&, int, const QString&) override {}
    void resetOverlayIcon() override {}
};

}  // namespace talvek

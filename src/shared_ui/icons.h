#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace talvek {

// Line icons drawn for the client on a 24 × 24 grid.
enum class IconKind {
    Minus,
    Maximize,
    Restore,
    Close,
    Person,
    Lock,
    Eye,
    EyeOff,
    Message,
    CheckCircle,
    ErrorCircle,
    // Home shell, conversation list and chat.
    Pin,
    PinFilled,
    PersonFilled,
    Group,
    GroupFilled,
    Menu,
    Plus,
    Bell,
    BellOff,
    ChatUnread,
    Rename,
    Bin,
    PersonAdd,
    TwoBubbles,
    Verified,
    MoreHoriz,
    Smile,
    Image,
    Video,
    Folder,
    ArrowUp,
    Play,
    BrokenImage,
    Copy,
    Quote,
    Undo,
    Search,
    // Message actions.
    Forward,
    Download,
    MultiSelect,
    // Settings.
    AccountCircle,
    Keyboard,
    ShieldCheck,
    Gear,
    Refresh,
    Info,
    ChevronRight,
    ChevronDown,
};

// The icon at `size` logical pixels in `color`, for the given device ratio.
QPixmap iconPixmap(IconKind kind, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon makeIcon(IconKind kind, int size, const QColor& color);

namespace ui {
// The same, rendered once per kind, size, colour and density (list delegates
// paint many of them per frame).
QPixmap cachedIcon(IconKind kind, int size, const QColor& color, qreal dpr);
}  // namespace ui

}  // namespace talvek

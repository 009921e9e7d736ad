#include "features/chat/views/message_menu.h"

#include <QAction>

namespace talvek {

MessageMenu::MessageMenu(const Message& message, bool revocable, QWidget* parent)
    : PopupMenu(parent), _message(message) {
    setObjectName(QStringLiteral("messageMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    const bool hasImage =
        (message.type == MessageType::image || message.type == MessageType::sticker) &&
        message.mediaFullUrl().has_value();
    if (!hasImage) {
        connect(addEntry(IconKind::Copy, QStringLiteral("复制")), &QAction::triggered, this,
                [this] { emit copyRequested(_message); });
        connect(addEntry(IconKind::Quote, QStringLiteral("引用")), &QAction::triggered, this,
                [this] { emit quoteRequested(_message); });
    }
    if (revocable) {
        connect(addDangerEntry(IconKind::Undo, QStringLiteral("撤回")), &QAction::triggered, this,
                [this] { emit revokeRequested(_message); });
    } else {
        connect(addDangerEntry(IconKind::Bin, QStringLiteral("删除")), &QAction::triggered, this,
                [this] { emit deleteRequested(_message); });
    }
}

}  // namespace talvek

/*
 * Builds the popup for one message and turns a chosen entry into a signal that carries the
 * message. The entries are settled once, in the constructor. The menu deletes itself on closing,
 * so its owner must not keep a plain pointer to it.
 */
#include "features/chat/views/message_menu.h"

#include <QAction>

#include "features/chat/views/message_actions.h"

namespace talvek {

MessageMenu::MessageMenu(const Message& message, bool revocable, QWidget* parent)
    : PopupMenu(parent), _message(message) {
    setObjectName(QStringLiteral("messageMenu"));
    setAccessibleName(QStringLiteral("消息操作"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Emits the menu's own copy, since the constructor's reference may be gone by the time an
    // entry is chosen.
    auto entry = [this](QAction* action, void (MessageMenu::*signal)(const Message&)) {
        connect(action, &QAction::triggered, this,
                [this, signal] { emit(this->*signal)(_message); });
    };
    entry(addEntry(IconKind::Forward, QStringLiteral("转发")), &MessageMenu::forwardRequested);
    entry(addEntry(IconKind::Copy, QStringLiteral("复制")), &MessageMenu::copyRequested);
    // A picture without an address cannot be saved and gets the quote entry.
    if (imageAddressOf(message)) {
        entry(addEntry(IconKind::Download, QStringLiteral("保存")), &MessageMenu::saveRequested);
    } else {
        entry(addEntry(IconKind::Quote, QStringLiteral("引用")), &MessageMenu::quoteRequested);
    }
    if (revocable) {
        entry(addEntry(IconKind::Undo, QStringLiteral("撤回")), &MessageMenu::revokeRequested);
    } else {
        entry(addDangerEntry(IconKind::Bin, QStringLiteral("删除")), &MessageMenu::deleteRequested);
    }
    entry(addEntry(IconKind::MultiSelect, QStringLiteral("多选")),
          &MessageMenu::multiSelectRequested);
}

}  // namespace talvek

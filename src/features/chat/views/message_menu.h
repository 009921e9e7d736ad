#pragma once

#include "data/models/message.h"
#include "shared_ui/popup_menu.h"

namespace talvek {

// The menu of one message: "复制" and "引用" (not for a picture), then
// "撤回" while it may still be withdrawn, else "删除"; withdrawing and
// deleting are drawn as destructive. Each entry has its own signal.
class MessageMenu : public PopupMenu {
    Q_OBJECT
public:
    MessageMenu(const Message& message, bool revocable, QWidget* parent = nullptr);

    const Message& message() const { return _message; }

signals:
    void copyRequested(const Message& message);
    void quoteRequested(const Message& message);
    void revokeRequested(const Message& message);
    void deleteRequested(const Message& message);

private:
    Message _message;
};

}  // namespace talvek

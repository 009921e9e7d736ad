#pragma once

#include "data/models/message.h"
#include "shared_ui/popup_menu.h"

namespace talvek {

// The menu of one message, in this order: "转发", "复制", "引用" (or
// "保存" for a picture), "撤回" while it may still be withdrawn or else the
// red "删除", and "多选". Each entry has its own signal.
class MessageMenu : public PopupMenu {
    Q_OBJECT
public:
    MessageMenu(const Message& message, bool revocable, QWidget* parent = nullptr);

    const Message& message() const { return _message; }

signals:
    void forwardRequested(const Message& message);
    void copyRequested(const Message& message);
    void quoteRequested(const Message& message);
    void saveRequested(const Message& message);
    void revokeRequested(const Message& message);
    void deleteRequested(const Message& message);
    void multiSelectRequested(const Message& message);

private:
    Message _message;
};

}  // namespace talvek

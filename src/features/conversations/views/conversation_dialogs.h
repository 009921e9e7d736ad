#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/conversation.h"

class QWidget;

namespace talvek {

// The modal dialogs of the conversation menu, shown over `context`'s window.
// They only ask; the pane acts on the answer.

// "删除该聊天": true when the user confirms with "删除".
QCoro::Task<bool> confirmDeleteConversation(QWidget* context);

// "设置备注" for a one-to-one conversation, prefilled with its display title:
// the text saved ("保存" or Enter), trimmed and possibly empty; none when
// cancelled or dismissed.
QCoro::Task<std::optional<QString>> askRemark(QWidget* context, Conversation c);

}  // namespace talvek

/*
 * Supplies the wording and options for two shared dialogs and hands their answers back as
 * coroutine results.
 */
#include "features/conversations/views/conversation_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "features/conversations/views/conversation_list_model.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/remark_dialog.h"
#include "shared_ui/theme.h"

namespace talvek {

QCoro::Task<bool> confirmDeleteConversation(QWidget* context) {
    // Built before the wait: g++ 12 miscompiles temporaries inside co_await.
    const QString title = QStringLiteral("删除该聊天");
    const QString text =
        QStringLiteral("将清空与该聊天的消息记录，且不再显示在列表中。\n（不会删除好友）");
    const QString confirm = QStringLiteral("删除");
    const bool yes = co_await confirmDialog(context, title, text, confirm, true);
    co_return yes;
}

// Not a coroutine itself: it passes on the task that askRemarkText returns. So c is read only
// while that call is being made, and no frame here has to keep it alive.
QCoro::Task<std::optional<QString>> askRemark(QWidget* context, Conversation c) {
    return askRemarkText(
        context, conversationDisplayTitle(c),
        {.objectName = QStringLiteral("remarkDialog"), .counter = true, .selectAll = true});
}

}  // namespace talvek

#include "features/conversations/views/conversation_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "features/conversations/views/conversation_list_model.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kRemarkMax = 20;
}  // namespace

QCoro::Task<bool> confirmDeleteConversation(QWidget* context) {
    // Built before the wait: g++ 12 miscompiles temporaries inside co_await.
    const QString title = QStringLiteral("删除该聊天");
    const QString text =
        QStringLiteral("将清空与该聊天的消息记录，且不再显示在列表中。\n（不会删除好友）");
    const QString confirm = QStringLiteral("删除");
    const bool yes = co_await confirmDialog(context, title, text, confirm, true);
    co_return yes;
}

QCoro::Task<std::optional<QString>> askRemark(QWidget* context, Conversation c) {
    auto* dialog = new DialogOverlay(context);
    dialog->setObjectName(QStringLiteral("remarkDialog"));
    dialog->addTitle(QStringLiteral("设置备注"));
    auto* field = new QLineEdit(dialog->card());
    field->setObjectName(QStringLiteral("remarkField"));
    field->setPlaceholderText(QStringLiteral("请输入备注名"));
    // Twenty characters as the user counts them: an emoji is one.
    limitCodePoints(field, kRemarkMax);
    field->setText(leftCodePoints(conversationDisplayTitle(c), kRemarkMax));
    field->setFixedHeight(36);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0 10px; }"
                       "QLineEdit:focus { border-color: %2; }")
            .arg(theme::kFieldBorder.name(), theme::kSeed.name()));
    auto* counter = new QLabel(dialog->card());
    counter->setObjectName(QStringLiteral("remarkCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(theme::kTextHint.name()));
    auto updateCounter = [counter, field] {
        counter->setText(
            QStringLiteral("%1/%2").arg(codePointCount(field->text())).arg(kRemarkMax));
    };
    updateCounter();
    QObject::connect(field, &QLineEdit::textChanged, counter, updateCounter);
    dialog->body()->addWidget(field);
    dialog->body()->addWidget(counter);
    dialog->addButton(QStringLiteral("取消"), 0, false);
    dialog->addButton(QStringLiteral("保存"), 1, true);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->done(1); });
    field->setFocus();
    field->selectAll();
    QString text;
    QObject::connect(dialog, &DialogOverlay::finished, field, [&text, field](int r) {
        if (r == 1) text = field->text().trimmed();
    });
    const int result = co_await dialog->result();
    if (result != 1) co_return std::nullopt;
    co_return text;
}

}  // namespace talvek

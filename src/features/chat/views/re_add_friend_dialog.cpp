/*
 * Builds the card that asks for a verification text and wraps it in a coroutine that hands back
 * what was typed. ask() creates the overlay first, because the dialog is parented to the overlay's
 * card, then gives the overlay its two buttons and waits for its result. The Enter key and the
 * send button both end the overlay with code 1, and any other code leaves the answer empty.
 */
#include "features/chat/views/re_add_friend_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icons.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"

namespace talvek {

ReAddFriendDialog::ReAddFriendDialog(const QString& prefill, DialogOverlay* overlay)
    : QWidget(overlay->card()) {
    setObjectName(QStringLiteral("reAddFriendDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("reAddIcon"));
    icon->setPixmap(iconPixmap(IconKind::PersonAdd, 24, theme::kSeed, devicePixelRatioF()));
    head->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("重新添加好友"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(theme::font(-16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    head->addWidget(title, 1);
    column->addLayout(head);

    auto* text = new QLabel(
        QStringLiteral("你与对方已不是好友，需重新发送好友申请，\n对方通过后才能继续聊天。"), this);
    text->setObjectName(QStringLiteral("dialogText"));
    text->setWordWrap(true);
    text->setFont(theme::font(-14));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextSecondary)));
    column->addWidget(text);

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("reAddMessageField"));
    _field->setAccessibleName(QStringLiteral("验证信息"));
    _field->setPlaceholderText(QStringLiteral("填写验证信息"));
    _field->setFixedHeight(38);
    _field->setFont(theme::font(-14));
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid transparent; "
                       "border-radius: 8px; padding: 0 10px; color: %2; }"
                       "QLineEdit:focus { border-color: %3; background: %4; }")
            .arg(theme::css(theme::kFieldBackground), theme::css(theme::kText),
                 theme::css(theme::kSeed), theme::css(theme::kSurface)));
    // The limit is in place before the prefill goes in, so the field is never filled while
    // unlimited.
    limitCodePoints(_field, kMessageMax);
    _field->setText(prefill);
    column->addWidget(_field);
}

QCoro::Task<std::optional<QString>> ReAddFriendDialog::ask(QWidget* context, QString prefill) {
    // Without a widget to show over, the caller gets the same empty answer as for a cancel.
    if (!context) co_return std::nullopt;
    auto* overlay = new DialogOverlay(context, 400);
    overlay->setObjectName(QStringLiteral("reAddOverlay"));
    auto* dialog = new ReAddFriendDialog(prefill, overlay);
    overlay->body()->addWidget(dialog);
    // The buttons sit in the overlay, not in this widget, so both pointers stay null in a dialog
    // built without ask().
    dialog->_cancel = overlay->addButton(QStringLiteral("取消"), 0, false);
    dialog->_cancel->setAccessibleName(QStringLiteral("取消"));
    dialog->_send = overlay->addButton(QStringLiteral("发送申请"), 1, true);
    dialog->_send->setAccessibleName(QStringLiteral("发送申请"));
    dialog->field()->setFocus();
    QObject::connect(dialog->field(), &QLineEdit::returnPressed, overlay,
                     [overlay] { overlay->done(1); });
    // The text is read as the dialog closes, before its field goes.
    std::optional<QString> text;
    // `text` lives in the coroutine's frame, which waits below while the overlay is open, so the
    // reference holds. Sending with an empty field gives an empty string, which callers can tell
    // from the nullopt of a cancel.
    QObject::connect(overlay, &DialogOverlay::finished, dialog, [&text, dialog](int r) {
        if (r == 1) text = dialog->field()->text();
    });
    co_await overlay->result();
    co_return text;
}

}  // namespace talvek

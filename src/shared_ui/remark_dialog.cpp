/*
 * Runs one modal question as a coroutine: it builds the dialog and its field, suspends until the
 * dialog gives a result code, and returns the text or none. Code 1 means save, whether it comes
 * from the button or from Return; other codes count as cancelled.
 */
#include "shared_ui/remark_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shared_ui/dialog_overlay.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"

namespace talvek {

QCoro::Task<std::optional<QString>> askRemarkText(QWidget* context, QString current,
                                                  RemarkDialogLook look) {
    auto* dialog = new DialogOverlay(context);
    dialog->setObjectName(look.objectName);
    dialog->addTitle(QStringLiteral("设置备注"));
    auto* field = new QLineEdit(dialog->card());
    field->setObjectName(QStringLiteral("remarkField"));
    field->setPlaceholderText(QStringLiteral("请输入备注名"));
    field->setAccessibleName(QStringLiteral("备注名"));
    limitCodePoints(field, kRemarkMaxCodePoints);
    // The starting text is cut to the same limit as typed text: a remark of 25 code points opens
    // with its first 20.
    field->setText(leftCodePoints(current, kRemarkMaxCodePoints));
    field->setFixedHeight(36);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0 10px; }"
                       "QLineEdit:focus { border-color: %2; }")
            .arg(theme::kFieldBorder.name(), theme::kSeed.name()));
    dialog->body()->addWidget(field);
    if (look.counter) {
        auto* counter = new QLabel(dialog->card());
        counter->setObjectName(QStringLiteral("remarkCounter"));
        counter->setAlignment(Qt::AlignRight);
        counter->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px;").arg(theme::kTextHint.name()));
        auto updateCounter = [counter, field] {
            counter->setText(QStringLiteral("%1/%2")
                                 .arg(codePointCount(field->text()))
                                 .arg(kRemarkMaxCodePoints));
        };
        // The field was filled before the connection below exists, so the first count is made by
        // hand.
        updateCounter();
        QObject::connect(field, &QLineEdit::textChanged, counter, updateCounter);
        dialog->body()->addWidget(counter);
    }
    dialog->addButton(QStringLiteral("取消"), 0, false);
    dialog->addButton(QStringLiteral("保存"), 1, true);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->done(1); });
    field->show();
    field->setFocus();
    if (look.selectAll) field->selectAll();
    QString text;
    // The text is copied when the dialog finishes, so nothing after the wait has to touch the
    // field. `text` lives in the coroutine's frame, which keeps it in place while suspended.
    QObject::connect(dialog, &DialogOverlay::finished, field, [&text, field](int r) {
        if (r == 1) text = field->text().trimmed();
    });
    const int result = co_await dialog->result();
    if (result != 1) co_return std::nullopt;
    // A field of spaces saves as an empty string, which is distinct from none.
    co_return text;
}

}  // namespace talvek

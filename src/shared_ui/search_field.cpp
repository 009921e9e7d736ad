#include "shared_ui/search_field.h"

#include <QAction>

#include "shared_ui/icons.h"
#include "shared_ui/theme.h"

namespace talvek {

SearchField::SearchField(const QString& accessibleName, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("搜索"));
    setAccessibleName(accessibleName);
    setFixedHeight(32);
    // The magnifier is an action of the field: named, so a screen reader
    // does not announce an unnamed control.
    addAction(QIcon(iconPixmap(IconKind::Search, 16, theme::kTextTertiary, devicePixelRatioF())),
              QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("搜索"));
    _clear =
        addAction(QIcon(iconPixmap(IconKind::Close, 14, theme::kTextTertiary, devicePixelRatioF())),
                  QLineEdit::TrailingPosition);
    _clear->setText(QStringLiteral("清除"));
    _clear->setVisible(false);
    connect(_clear, &QAction::triggered, this, [this] {
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { _clear->setVisible(!text.isEmpty() && !isReadOnly()); });
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; "
                                 "padding: 0 6px; color: %2; }")
                      .arg(theme::kFieldBackground.name(), theme::kText.name()));
}

}  // namespace talvek

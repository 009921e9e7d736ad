#include "shared_ui/search_field.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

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

namespace {
constexpr qreal kPlusRadius = 8;
}  // namespace

SearchPlusButton::SearchPlusButton(QWidget* parent)
    : ui::IconButton(
          IconKind::Plus, QSize(32, 32),
          Look{16, theme::kTextSecondary, theme::kFieldHover, QColor(), QSizeF(), kPlusRadius},
          parent) {
    setCursor(Qt::PointingHandCursor);
}

void SearchPlusButton::paintEvent(QPaintEvent* event) {
    // A grey tile at rest too; the button draws the darker one under the
    // mouse, the focus ring and the plus over it.
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kPlusRadius, kPlusRadius);
        p.fillPath(path, theme::kFieldBackground);
    }
    ui::IconButton::paintEvent(event);
}

}  // namespace talvek

/*
 * Lays out a count label and three buttons in one row of fixed height and passes button clicks on
 * as the bar's own signals. The bar knows nothing of the selection itself: its owner hands the
 * number to setCount(), which rewrites the label and switches the forward and delete buttons.
 * Cancel is left enabled at any count, so there is a way out with nothing chosen.
 */
#include "features/chat/views/selection_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "shared_ui/theme.h"

namespace talvek {

namespace {

QPushButton* barButton(const QString& label, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(34);
    button->setMinimumWidth(84);
    button->setFont(theme::font(-14));
    QColor faded = color;
    faded.setAlphaF(0.4);
    // All five values go into one arg() call, which fills the placeholders in a single pass, so
    // inserted text is not searched for further placeholders.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                       "border-radius: 8px; padding: 0 18px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { color: %4; border-color: %5; }")
            .arg(theme::css(color), theme::css(theme::kFieldBorder), theme::css(theme::kHoverTint),
                 theme::css(faded), theme::css(theme::kDivider)));
    return button;
}

}  // namespace

SelectionBar::SelectionBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selectionBar"));
    setAccessibleName(QStringLiteral("多选操作"));
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("selectionCount"));
    _count->setFont(theme::font(-14));
    _count->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextSecondary)));
    // The label takes all the spare width, which pushes the buttons together at the far end of the
    // row.
    row->addWidget(_count, 1);
    _forward = barButton(QStringLiteral("转发"), theme::kText, this);
    _forward->setObjectName(QStringLiteral("selectionForward"));
    _delete = barButton(QStringLiteral("删除"), theme::kError, this);
    _delete->setObjectName(QStringLiteral("selectionDelete"));
    _cancel = barButton(QStringLiteral("取消"), theme::kTextSecondary, this);
    _cancel->setObjectName(QStringLiteral("selectionCancel"));
    row->addWidget(_forward);
    row->addWidget(_delete);
    row->addWidget(_cancel);
    connect(_forward, &QPushButton::clicked, this, &SelectionBar::forwardRequested);
    connect(_delete, &QPushButton::clicked, this, &SelectionBar::deleteRequested);
    connect(_cancel, &QPushButton::clicked, this, &SelectionBar::cancelRequested);
    // Must come after the buttons are created, since setCount() uses them. The bar thus starts
    // with forward and delete disabled.
    setCount(0);
}

void SelectionBar::setCount(int count) {
    _count->setText(QStringLiteral("已选择 %1 条").arg(count));
    _forward->setEnabled(count > 0);
    _delete->setEnabled(count > 0);
}

QString SelectionBar::countText() const {
    return _count->text();
}

// The background is filled first and the one-pixel line drawn over its top edge; the other order
// would hide the line.
void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kSurface);
    p.fillRect(QRect(0, 0, width(), 1), theme::kDivider);
}

}  // namespace talvek

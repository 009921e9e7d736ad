/*
 * Builds two centred placeholder pages, one with a mascot and a fixed text, the other with an
 * error message and a retry button. The error page does not load anything itself: its owner sets
 * the message and reacts to the retry signal.
 */
#include "features/conversations/views/conversation_list_states.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared_ui/app_logo.h"
#include "shared_ui/icons.h"
#include "shared_ui/theme.h"

namespace talvek {

EmptyConversations::EmptyConversations(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which keeps the content in
    // the vertical middle.
    column->addStretch(1);
    column->addWidget(new CatMascot(72, theme::kMascotGrey, this), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("暂无消息"), this);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setFont(theme::font(-13));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    column->addSpacing(10);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

ErrorView::ErrorView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    // Drawn once, for the device pixel ratio at construction.
    icon->setPixmap(iconPixmap(IconKind::ErrorCircle, 36, theme::kError, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("errorText"));
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    _text->setFont(theme::font(-13));
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextSecondary.name()));
    column->addSpacing(8);
    // Added without an alignment, unlike the icon and the button, so the label gets the full width
    // between the margins and a long message wraps there.
    column->addWidget(_text);
    auto* retry = new QPushButton(QStringLiteral("重试"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFixedSize(88, 32);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                        "border-radius: 8px; }")
                             .arg(theme::kSeed.name(), theme::kSurface.name()));
    column->addSpacing(10);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(retry, &QPushButton::clicked, this, &ErrorView::retry);
}

void ErrorView::setMessage(const QString& message) {
    // The label is the only place the message is kept, and message() reads it back from there.
    _text->setText(message);
}

QString ErrorView::message() const {
    return _text->text();
}
}  // namespace talvek

/*
 * Shows a message card on a child widget that covers the whole window. The constructor builds the
 * card, starts the timer and shows the widget; an event filter on the window then keeps the cover
 * at the window's size. The timer and a click beside the card both end in dismiss(), which hides
 * the toast, reports it closed and schedules its deletion.
 */
#include "shared_ui/toast.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "shared_ui/icons.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"

namespace talvek {

Toast::Toast(QWidget* window, const QString& message, int durationMs, bool isError)
    : QWidget(window), _message(message), _isError(isError) {
    setObjectName(QStringLiteral("toast"));
    setGeometry(window->rect());
    window->installEventFilter(this);

    auto* card = new QWidget(this);
    _card = card;
    card->setObjectName(QStringLiteral("toastCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set above, so the labels inside don't take on the
    // card's background and corners.
    card->setStyleSheet(QStringLiteral("#toastCard { background: %1; border-radius: 12px; }")
                            .arg(theme::css(theme::kSurface)));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(theme::kToastShadow);
    card->setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(card);
    // With these side margins the card is at most 32 + 320 + 32 = 384 wide.
    row->setContentsMargins(32, 24, 32, 24);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(iconPixmap(isError ? IconKind::ErrorCircle : IconKind::CheckCircle, 22,
                               isError ? theme::kError : theme::kSeed, devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    auto* text = new QLabel(card);
    text->setObjectName(QStringLiteral("toastMessage"));
    text->setTextFormat(Qt::RichText);
    // Escaping must come before the line breaks are put in, or the br tags would show as text:
    // "a<b", newline, "c" becomes "a&lt;b<br>c".
    text->setText(QStringLiteral("<div style=\"line-height:140%\">%1</div>")
                      .arg(message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(theme::font(-15));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kToastText)));
    // The icon, gap and text stay within a row 320 wide.
    text->setMaximumWidth(320 - 22 - 12);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(text, 1);

    auto* outer = new QHBoxLayout(this);
    outer->addWidget(card, 0, Qt::AlignCenter);

    _timer = viewClock(window).singleShot(durationMs, this, [this] { dismiss(); });
    // A child added to a window already on screen stays hidden until it is shown.
    show();
    raise();
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kScrim);
}

void Toast::mousePressEvent(QMouseEvent* event) {
    // The barrier takes every click; a click on the barrier closes the toast,
    // one on the card (which passes its clicks up) leaves it to its time.
    event->accept();
    // The card is a direct child, so its geometry and the event position share the toast's
    // coordinates.
    if (_card->geometry().contains(event->position().toPoint())) return;
    dismiss();
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // Returning false lets the window handle its own events as usual.
    return false;
}

void Toast::dismiss() {
    if (!isVisible()) return;
    _timer.reset();
    hide();
    emit closed();
    // Deletion is deferred because this can run inside the toast's own mouse handler.
    deleteLater();
}

QPointer<Toast> showAppToast(QWidget* context, const QString& message, int durationMs,
                             bool isError) {
    if (!context || !context->isVisible()) return nullptr;
    // The window owns the toast; the returned pointer only observes it.
    return new Toast(context->window(), message, durationMs, isError);
}

QPointer<Toast> showAppError(QWidget* context, const QString& message) {
    return showAppToast(context, message, 400, true);
}

}  // namespace talvek

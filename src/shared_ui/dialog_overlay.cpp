#include "shared_ui/dialog_overlay.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared_ui/focus_trap.h"
#include "shared_ui/overlay_owner.h"
#include "shared_ui/theme.h"

namespace talvek {

DialogOverlay::DialogOverlay(QWidget* context, int cardWidth) : QWidget(context->window()) {
    setObjectName(QStringLiteral("dialogOverlay"));
    QWidget* window = context->window();
    setGeometry(window->rect());
    window->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    // A dialog outlives the view that asked (it sits on the window): when the
    // view goes, or the page holding it, the question goes with it, answered
    // as dismissed.
    if (context != window) tieOverlayToView(this, context, [this] { done(-1); });

    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("dialogCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(QStringLiteral("#dialogCard { background: %1; border-radius: 14px; }")
                             .arg(theme::css(theme::kSurface)));
    _card->setFixedWidth(cardWidth);
    auto* shadow = new QGraphicsDropShadowEffect(_card);
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 8);
    shadow->setColor(theme::kDialogShadow);
    _card->setGraphicsEffect(shadow);
    _body = new QVBoxLayout(_card);
    _body->setContentsMargins(24, 22, 24, 18);
    _body->setSpacing(12);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(_card, 0, Qt::AlignCenter);
    trapFocus(this);
    show();
    raise();
    setFocus();
}

DialogOverlay::~DialogOverlay() {
    // Closed with its window: whoever waits gets "dismissed" and finishes,
    // instead of waiting for good.
    if (!_done) {
        _done = true;
        emit finished(_result);
        _answer.resolve(_result);
    }
}

void DialogOverlay::addTitle(const QString& title) {
    auto* label = new QLabel(title, _card);
    label->setObjectName(QStringLiteral("dialogTitle"));
    label->setFont(theme::font(-16, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    _body->addWidget(label);
}

QPushButton* DialogOverlay::addButton(const QString& label, int result, bool primary, bool danger) {
    if (!_buttons) {
        _buttons = new QWidget(_card);
        auto* row = new QHBoxLayout(_buttons);
        row->setContentsMargins(0, 6, 0, 0);
        row->setSpacing(10);
        row->addStretch(1);
        _body->addWidget(_buttons);
    }
    auto* button = new QPushButton(label, _buttons);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumSize(76, 34);
    button->setFont(theme::font(-14, primary ? QFont::DemiBold : QFont::Normal));
    const QColor background =
        primary ? (danger ? theme::kError : theme::kSeed) : theme::kFieldBackground;
    const QColor text = primary ? theme::kOnColour : theme::kText;
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                         "border-radius: 8px; padding: 0 16px; }")
                              .arg(theme::css(background), theme::css(text)));
    _buttons->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void DialogOverlay::done(int result) {
    if (_done) return;
    _done = true;
    _result = result;
    hide();
    emit finished(result);
    _answer.resolve(result);
    deleteLater();
}

QCoro::Task<int> DialogOverlay::result() {
    // The answer is awaited apart from the dialog: it arrives even when the
    // dialog is destroyed before the event loop runs again.
    const Deferred<int> answer = _answer;
    co_return co_await answer;
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kScrim);
}

void DialogOverlay::mousePressEvent(QMouseEvent* event) {
    // A click on the barrier dismisses; clicks on the card bubble up here
    // and are kept.
    event->accept();
    if (!_card->geometry().contains(event->position().toPoint())) done(-1);
}

void DialogOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        done(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DialogOverlay::focusNextPrevChild(bool next) {
    // Tab cycles through the card; nothing behind the barrier is reachable.
    // Once closed, Qt's own walk hands on a focus left inside.
    if (isHidden()) return QWidget::focusNextPrevChild(next);
    moveFocusWithin(this, next);
    return true;
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return false;
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString text, QString confirmLabel,
                                bool destructive) {
    if (!context) co_return false;
    auto* dialog = new DialogOverlay(context);
    dialog->addTitle(title);
    auto* label = new QLabel(text, dialog->card());
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    label->setFont(theme::font(-14));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextSecondary)));
    dialog->body()->addWidget(label);
    dialog->addButton(QStringLiteral("取消"), 0, false);
    dialog->addButton(confirmLabel, 1, true, destructive);
    const int r = co_await dialog->result();
    co_return r == 1;
}

DialogOverlay* openDialog(QWidget* context) {
    const auto dialogs = context->window()->findChildren<DialogOverlay*>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if ((*it)->isVisible()) return *it;
    }
    return nullptr;
}

}  // namespace talvek

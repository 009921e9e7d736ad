/*
 * Lets the user pick one conversation from a modal list and hands it back to the awaiting
 * coroutine. The list is rebuilt from the conversations provider whenever that changes. A click on
 * a row travels as the picker's chosen signal to choose(), which stores the conversation and
 * closes the overlay with result 1.
 */
#include "features/chat/views/forward_picker_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/graph/graph.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "state/conversations_providers.h"

namespace talvek {

namespace {
constexpr int kRowHeight = 56;
// At the hinted row height, 360 / 56 gives six whole rows and part of a seventh before scrolling.
constexpr int kListHeight = 360;
}  // namespace

// Falls back to the target id only when there is no title; a title that is present but empty is
// returned as it is.
QString forwardTitleOf(const Conversation& conversation) {
    return conversation.title ? *conversation.title : conversation.targetId;
}

// ---- ForwardTargetRow ----------------------------------------------------------------

ForwardTargetRow::ForwardTargetRow(Graph& graph, const Conversation& conversation, QWidget* parent)
    : QAbstractButton(parent), _conversation(conversation) {
    setObjectName(QStringLiteral("forwardTarget"));
    const QString title = forwardTitleOf(conversation);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    // The group id is passed only for groups; a one-to-one chat passes nullopt.
    auto* avatar = new Avatar(
        graph, title, conversation.avatar, 20, conversation.isGroup,
        conversation.isGroup ? std::optional<QString>(conversation.targetId) : std::nullopt, this);
    // The avatar and the name let mouse events through, so a click anywhere on the row reaches the
    // button itself.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto* name = new OneLineText(title, this);
    name->setFont(theme::font(-14));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
}

QSize ForwardTargetRow::sizeHint() const {
    return QSize(320, kRowHeight);
}

void ForwardTargetRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Focus paints the same tint as hover, so keyboard users see which row is active. The title is
    // drawn by the child label, not here.
    if (_hovered || hasFocus()) p.fillRect(rect(), theme::kHoverTint);
}

void ForwardTargetRow::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void ForwardTargetRow::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

// ---- ForwardPickerDialog -------------------------------------------------------------

ForwardPickerDialog::ForwardPickerDialog(Graph& graph, DialogOverlay* overlay)
    : QWidget(overlay->card()), _graph(graph) {
    setObjectName(QStringLiteral("forwardPicker"));
    setAccessibleName(QStringLiteral("转发给"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _stack = new QStackedWidget(this);
    // The fixed height keeps the dialog the same size whether it shows the empty label or the
    // list.
    _stack->setFixedHeight(kListHeight);

    _empty = new QLabel(QStringLiteral("暂无会话"), _stack);
    _empty->setObjectName(QStringLiteral("forwardEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(theme::font(-13));
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    // Page order matters: this label is index 0 and the scroll area index 1, and rebuild() selects
    // them by number.
    _stack->addWidget(_empty);

    auto* scroll = new QScrollArea(_stack);
    scroll->setObjectName(QStringLiteral("forwardTargets"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rowsBody = new QWidget(scroll);
    _rowsBody->setObjectName(QStringLiteral("forwardTargetsBody"));
    // The id selector limits the background to this widget; a bare rule would also apply to the
    // rows inside it.
    _rowsBody->setStyleSheet(
        QStringLiteral("#forwardTargetsBody { background: %1; }").arg(theme::css(theme::kSurface)));
    _rowsLayout = new QVBoxLayout(_rowsBody);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    // The stretch stays the last layout item and pushes a short list to the top.
    _rowsLayout->addStretch(1);
    scroll->setWidget(_rowsBody);
    _stack->addWidget(scroll);
    column->addWidget(_stack);

    // Both calls come after the stack and the rows layout exist, because rebuild() uses them. The
    // direct call fills the list at once, without waiting for a change.
    _watch = _graph.watch(this, conversationsProvider, [this] { rebuild(); });
    rebuild();
}

QCoro::Task<std::optional<Conversation>> ForwardPickerDialog::choose(Graph& graph,
                                                                     QWidget* context) {
    // Without a context widget no dialog is built, and the caller gets the same nullopt as after a
    // cancel.
    if (!context) co_return std::nullopt;
    auto* overlay = new DialogOverlay(context, 380);
    overlay->setObjectName(QStringLiteral("forwardOverlay"));
    overlay->addTitle(QStringLiteral("转发给"));
    auto* picker = new ForwardPickerDialog(graph, overlay);
    overlay->body()->addWidget(picker);
    overlay->addButton(QStringLiteral("取消"), 0, false)->setAccessibleName(QStringLiteral("取消"));
    // The choice is taken as the dialog closes, before its rows go.
    std::optional<Conversation> chosen;
    // The lambda holds a reference to a local of this coroutine, which stays alive in its frame
    // while the co_await below is suspended.
    QObject::connect(picker, &ForwardPickerDialog::chosen, overlay,
                     [&chosen, overlay](const Conversation& c) {
                         // Stored before done(1), so the value is in place when the coroutine
                         // resumes.
                         chosen = c;
                         overlay->done(1);
                     });
    const int result = co_await overlay->result();
    // The cancel button ends with 0; any result but 1 counts as no choice.
    if (result != 1) co_return std::nullopt;
    co_return chosen;
}

QList<ForwardTargetRow*> ForwardPickerDialog::rows() const {
    QList<ForwardTargetRow*> out;
    for (int i = 0; i < _rowsLayout->count(); ++i) {
        // The stretch item has no widget, so the cast yields null and it is skipped.
        if (auto* r = qobject_cast<ForwardTargetRow*>(_rowsLayout->itemAt(i)->widget())) out << r;
    }
    return out;
}

bool ForwardPickerDialog::showsEmpty() const {
    return _stack->currentWidget() == _empty;
}

// Replaces all rows with the provider's current list. rows() returns a separate list, so taking
// rows out of the layout does not disturb the loop.
void ForwardPickerDialog::rebuild() {
    for (ForwardTargetRow* row : rows()) {
        _rowsLayout->removeWidget(row);
        // Deletion waits for the event loop, since a row may still be handling an event. It has
        // already left the layout, so rows() no longer reports it.
        row->deleteLater();
    }
    const auto state = _graph.read(conversationsProvider);
    int n = 0;
    if (const ConversationList* list = state.valueOrNull()) {
        for (const Conversation& c : *list) {
            auto* row = new ForwardTargetRow(_graph, c, _rowsBody);
            // The conversation is captured by copy, so the click does not depend on the list read
            // here.
            connect(row, &QAbstractButton::clicked, this, [this, c] { emit chosen(c); });
            // Inserting at n keeps provider order ahead of the stretch: two conversations land at
            // 0 and 1, with the stretch at 2.
            _rowsLayout->insertWidget(n++, row);
        }
    }
    // A state without a value leaves n at 0, so it shows the empty label just as an empty list
    // does.
    _stack->setCurrentIndex(n == 0 ? 0 : 1);
}

}  // namespace talvek

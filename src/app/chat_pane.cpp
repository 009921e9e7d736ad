#include "app/chat_pane.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "app/chat_info_panel.h"
#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/utils/log_categories.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_view.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/conversation_list_model.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/list_states.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/theme.h"
#include "state/home_providers.h"

namespace talvek {

namespace {

// Empties the chat the view shows, if it is still there. A plain function: a
// coroutine lambda's captures would die with the panel holding it.
QCoro::Task<> clearChat(QPointer<ChatView> view) {
    if (view && view->controller()) co_await view->controller()->clear();
}

}  // namespace

ChatPane::ChatPane(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("chatPane"));
    // No layout: placeChildren puts the information panel beside the chat,
    // which narrows while it is open instead of hiding under it.
    _stack = new QStackedWidget(this);
    _placeholder = makePlaceholderView(QStringLiteral("选择一个会话开始聊天"),
                                       QStringLiteral("chatPlaceholder"), _stack);
    _stack->addWidget(_placeholder);
    _watches.push_back(_graph.watch(this, selectedConversationProvider, [this] { refresh(); }));
    refresh();
}

ChatView* ChatPane::chatView() const {
    return _view.data();
}

bool ChatPane::showsPlaceholder() const {
    return _stack->currentWidget() == _placeholder;
}

ChatInfoPanel* ChatPane::infoPanel() const {
    return _panel.data();
}

int ChatPane::infoPanelWidth(int paneWidth, int chatMinimum) {
    const int chat = qMax(kChatMinWidth, chatMinimum);
    return qBound(ChatInfoPanel::kMinWidth, paneWidth - chat, ChatInfoPanel::kWidth);
}

QSize ChatPane::sizeHint() const {
    QSize size = _stack->sizeHint();
    if (_panel) size.rwidth() += ChatInfoPanel::kWidth;
    return size;
}

QSize ChatPane::minimumSizeHint() const {
    QSize size = _stack->minimumSizeHint();
    if (_panel) {
        size.setWidth(qMax(size.width(), kChatMinWidth) + ChatInfoPanel::kMinWidth);
    }
    return size;
}

bool ChatPane::event(QEvent* event) {
    // Without a layout of its own it passes on what the chat asks of the
    // row (a new chat's least width).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChildren();
    }
    return QWidget::event(event);
}

void ChatPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void ChatPane::placeChildren() {
    const int panel = _panel ? infoPanelWidth(width(), _stack->minimumSizeHint().width()) : 0;
    _stack->setGeometry(0, 0, width() - panel, height());
    if (_panel) _panel->setGeometry(width() - panel, 0, panel, height());
}

void ChatPane::showInfoPanel(bool shown) {
    // Every showing is a fresh panel: it reads the stored switches again.
    if (_panel) {
        // The keyboard goes back to the header button that opened it, not
        // to whatever follows in the window (the list's search field).
        const QWidget* focus = QApplication::focusWidget();
        if (_view && focus && _panel->isAncestorOf(focus)) {
            if (auto* header = _view->findChild<ChatHeader*>())
                header->moreButton()->setFocus(Qt::OtherFocusReason);
        }
        _panel->hide();
        _panel->deleteLater();
        _panel = nullptr;
        placeChildren();
        updateGeometry();
    }
    if (!shown || !_view) return;
    ChatInfoTarget target{_view->title(), _view->key().targetId, _view->avatar(),
                          _view->key().isGroup};
    QPointer<ChatView> view = _view;
    _panel = new ChatInfoPanel(_graph, target, [view] { return clearChat(view); }, this);
    connect(_panel, &ChatInfoPanel::closeRequested, this, [this] {
        if (_view) _view->setInfoPanelShown(false);
        showInfoPanel(false);
    });
    connect(_panel, &ChatInfoPanel::profileRequested, this, [this] {
        if (_panel)
            ProfileDialog::open(_graph, this, _panel->target().targetId, _panel->target().title,
                                _panel->target().avatar);
    });
    connect(_panel, &ChatInfoPanel::historySearchRequested, this, [this] {
        if (_view) detach(_view->openHistorySearch(), lcChat);
    });
    placeChildren();
    updateGeometry();
    _panel->show();
    // Opened from the keyboard: the keyboard goes along into the panel.
    if (auto* header = _view->findChild<ChatHeader*>();
        header && header->moreButton()->hasFocus()) {
        _panel->closeButton()->setFocus(Qt::TabFocusReason);
    }
}

void ChatPane::paintEvent(QPaintEvent*) {
    paintPaneCard(this);
}

void ChatPane::refresh() {
    const auto selected = _graph.read(selectedConversationProvider);
    if (!selected) {
        showInfoPanel(false);
        _stack->setCurrentWidget(_placeholder);
        if (_view) {
            _stack->removeWidget(_view);
            _view->hide();
            _view->deleteLater();
            _view = nullptr;
        }
        return;
    }
    const QString title = conversationDisplayTitle(*selected);
    if (_view && _view->key() == ChatKey{selected->isGroup, selected->targetId}) {
        _view->setTitle(title, selected->avatar);
        _stack->setCurrentWidget(_view);
        return;
    }
    if (_view) {
        showInfoPanel(false);
        _stack->removeWidget(_view);
        _view->hide();
        _view->deleteLater();
    }
    _view = new ChatView(_graph, selected->targetId, title, selected->isGroup, selected->avatar,
                         _stack);
    // A click on an avatar in the chat opens that person's card.
    connect(
        _view, &ChatView::openProfileRequested, this,
        [this](const QString& userId, const QString& name, const std::optional<QString>& avatar) {
            ProfileDialog::open(_graph, this, userId, name, avatar);
        });
    connect(_view, &ChatView::infoPanelToggled, this, &ChatPane::showInfoPanel);
    connect(_view, &ChatView::openSearchRequested, this, [this] {
        if (_view) detach(_view->openHistorySearch(), lcChat);
    });
    // A click on a picture opens it full-window.
    connect(_view, &ChatView::openImageRequested, this,
            [this](const QString& url) { openImageViewer(_graph, this, url); });
    _stack->addWidget(_view);
    _stack->setCurrentWidget(_view);
    // A chat opened (by the list, a search result, a notification) is
    // there to write in. After this turn: the tab showing it may switch
    // only after the selection.
    QMetaObject::invokeMethod(
        this,
        [view = QPointer<ChatView>(_view)] {
            QWidget* field = view ? view->inputBar()->field() : nullptr;
            if (field && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

}  // namespace talvek

#include "app/chat_pane.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/graph/graph.h"
#include "features/chat/views/chat_view.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/conversation_list_model.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/theme.h"
#include "state/home_providers.h"

namespace talvek {

ChatPane::ChatPane(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("chatPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    column->addWidget(_stack);
    _placeholder = new QWidget(_stack);
    auto* p = new QVBoxLayout(_placeholder);
    p->addStretch(1);
    p->addWidget(new CatMascot(116, theme::kLightTeal, _placeholder), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("选择一个会话开始聊天"), _placeholder);
    text->setObjectName(QStringLiteral("chatPlaceholder"));
    text->setFont(theme::font(-14));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    p->addSpacing(12);
    p->addWidget(text, 0, Qt::AlignHCenter);
    p->addStretch(1);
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

void ChatPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, theme::kSurface);
}

void ChatPane::refresh() {
    const auto selected = _graph.read(selectedConversationProvider);
    if (!selected) {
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
    // A click on a picture opens it full-window.
    connect(_view, &ChatView::openImageRequested, this,
            [this](const QString& url) { openImageViewer(_graph, this, url); });
    _stack->addWidget(_view);
    _stack->setCurrentWidget(_view);
}

}  // namespace talvek

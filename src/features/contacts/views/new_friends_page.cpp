/*
 * Lists received friend requests as tiles that can be accepted or rejected. The page watches the
 * request list and the pending count in the graph; a change in either runs refresh(), which picks
 * one of four stacked views and lays the list out again around tiles kept by request id. A tile
 * sends its own decision through the request notifier and shows a spinner meanwhile. Its new
 * status comes back from the page, through setRequest().
 */
#include "features/contacts/views/new_friends_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "shared_ui/avatar.h"
#include "shared_ui/list_states.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"

namespace talvek {

namespace {

QLabel* greyLabel(const QString& text, QWidget* parent, int px = 12) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(-px));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextTertiary.name()));
    return label;
}

// A thin rule, indented past the avatars between request tiles.
QWidget* rule(QWidget* parent, int indent) {
    QWidget* line = makeRule(parent, theme::kFieldBackground);
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(line);
    return holder;
}

}  // namespace

// ---- RequestTile -----------------------------------------------------------------

RequestTile::RequestTile(Graph& graph, const FriendRequest& request, QWidget* parent)
    : QWidget(parent), _graph(graph), _request(request) {
    setObjectName(QStringLiteral("requestTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    const Friend& from = request.fromUser;
    row->addWidget(new Avatar(graph, from.displayName(), from.avatar, 22, false, {}, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new OneLineText(from.displayName(), this);
    name->setObjectName(QStringLiteral("requestName"));
    name->setFont(theme::font(-14, QFont::Medium));
    texts->addWidget(name);
    _message = greyLabel(QString(), this);
    _message->setObjectName(QStringLiteral("requestMessage"));
    texts->addWidget(_message);
    row->addLayout(texts, 1);

    // The order in which pages are added is their meaning: 0 holds the buttons, 1 the spinner, 2
    // the outcome. showStatus(), setBusy() and actionState() use these numbers directly.
    _actions = new QStackedWidget(this);
    // A fixed width keeps the name and message from shifting when the pages change.
    _actions->setFixedWidth(150);
    auto* buttons = new QWidget(_actions);
    auto* b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    b->addStretch(1);
    _reject = new QPushButton(QStringLiteral("拒绝"), buttons);
    _reject->setObjectName(QStringLiteral("rejectButton"));
    _reject->setAccessibleName(QStringLiteral("拒绝 ") + from.displayName());
    _reject->setFixedHeight(30);
    styleOutlinedButton(_reject, 6);
    _accept = new QPushButton(QStringLiteral("同意"), buttons);
    _accept->setObjectName(QStringLiteral("acceptButton"));
    _accept->setAccessibleName(QStringLiteral("同意 ") + from.displayName());
    _accept->setFixedHeight(30);
    styleFilledButton(_accept, 6);
    b->addWidget(_reject);
    b->addWidget(_accept);
    _actions->addWidget(buttons);

    auto* busy = new QWidget(_actions);
    auto* bl = new QHBoxLayout(busy);
    bl->setContentsMargins(0, 0, 12, 0);
    bl->addStretch(1);
    bl->addWidget(new ui::Spinner(18, theme::kSeed, busy));
    _actions->addWidget(busy);

    auto* done = new QWidget(_actions);
    auto* dl = new QHBoxLayout(done);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addStretch(1);
    _done = greyLabel(QString(), done, 13);
    _done->setObjectName(QStringLiteral("requestDone"));
    dl->addWidget(_done);
    _actions->addWidget(done);
    row->addWidget(_actions);

    // Has to come after the label and the stack are built, since it writes to all of them.
    showStatus();
    connect(_accept, &QPushButton::clicked, this, [this] { detach(handle(true), lcContacts); });
    connect(_reject, &QPushButton::clicked, this, [this] { detach(handle(false), lcContacts); });
}

void RequestTile::setRequest(const FriendRequest& request) {
    // The message, the outcome and the action page follow the new record; the name and avatar stay
    // as the constructor made them.
    _request = request;
    showStatus();
}

void RequestTile::showStatus() {
    // A missing, empty or blank message gets the standard request text instead.
    const QString message = _request.message.value_or(QString()).trimmed();
    _message->setText(message.isEmpty() ? QStringLiteral("请求添加你为好友") : message);
    const bool accepted = _request.status == QLatin1String("accepted");
    const bool rejected = _request.status == QLatin1String("rejected");
    // For a request still waiting this sets the rejected text too, but page 2 is not shown then,
    // so it stays out of sight.
    _done->setText(accepted ? QStringLiteral("已添加") : QStringLiteral("已拒绝"));
    // While a decision is being sent the ring stays.
    if (!_busy) _actions->setCurrentIndex(accepted || rejected ? 2 : 0);
}

QString RequestTile::actionState() const {
    switch (_actions->currentIndex()) {
        case 0:
            return QStringLiteral("buttons");
        case 1:
            return QStringLiteral("busy");
        default:
            return _request.status == QLatin1String("accepted") ? QStringLiteral("已添加")
                                                                : QStringLiteral("已拒绝");
    }
}

QString RequestTile::messageText() const {
    return _message->text();
}

void RequestTile::setBusy(bool busy) {
    // Must be set before showStatus() runs, which leaves the action page alone as long as _busy is
    // true.
    _busy = busy;
    if (busy) {
        _actions->setCurrentIndex(1);
    } else {
        showStatus();
    }
}

QCoro::Task<> RequestTile::handle(bool accept) {
    // One decision at a time: a second call while the first is being sent ends here without doing
    // anything.
    if (_busy) co_return;
    auto* controller = _graph.notifier(friendRequestsProvider);
    if (!controller) co_return;
    // refresh() deletes tiles whose request has left the list, which can happen while this
    // coroutine is suspended. The pointer turns null then, and each use after the await checks it
    // first.
    QPointer<RequestTile> self(this);
    setBusy(true);
    // A local copy, because setRequest() may replace _request while the call is under way.
    const QString id = _request.id;
    try {
        co_await controller->handle(id, accept);
        if (!self) co_return;
        showAppToast(self, accept ? QStringLiteral("已添加好友") : QStringLiteral("已拒绝申请"));
    } catch (...) {
        // A failure can also arrive after the tile is gone, in which case there is no widget left
        // to report it on.
        if (!self) co_return;
        showAppError(self, QStringLiteral("操作失败：") +
                               friendlyError(std::current_exception(), QStringLiteral("未知错误")));
    }
    // The tile then shows the status of the reloaded list.
    if (self) self->setBusy(false);
}

// ---- NewFriendsPage --------------------------------------------------------------

NewFriendsPage::NewFriendsPage(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("newFriendsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("新的朋友"), this);
    title->setObjectName(QStringLiteral("newFriendsTitle"));
    title->setFont(theme::font(-16, QFont::DemiBold));
    title->setContentsMargins(20, 0, 20, 0);
    title->setFixedHeight(56);
    column->addWidget(title);
    column->addWidget(rule(this, 0));
    _pending = greyLabel(QString(), this);
    _pending->setObjectName(QStringLiteral("pendingLine"));
    _pending->setContentsMargins(20, 10, 20, 2);
    column->addWidget(_pending);

    // The pages are added in the order of the Shows values: loading 0, error 1, empty 2, list 3.
    // shows() and refresh() cast between index and enum, so the two orders must change together.
    _stack = new QStackedWidget(this);
    _stack->addWidget(makeLoadingView(_stack));
    _error = new RetryView(_stack);
    _stack->addWidget(_error);
    _empty = new EmptyHint(QStringLiteral("暂无新的朋友"), _stack);
    _stack->addWidget(_empty);
    auto* scroll = new QScrollArea(_stack);
    scroll->setObjectName(QStringLiteral("requestList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _listBody = new QWidget(scroll);
    _listBody->setObjectName(QStringLiteral("requestListBody"));
    _listBody->setStyleSheet(QStringLiteral("#requestListBody { background: white; }"));
    _listLayout = new QVBoxLayout(_listBody);
    _listLayout->setContentsMargins(0, 4, 0, 4);
    _listLayout->setSpacing(0);
    // Takes up the spare height so that tiles gather at the top. refresh() empties the layout and
    // has to add it again.
    _listLayout->addStretch(1);
    scroll->setWidget(_listBody);
    _stack->addWidget(scroll);
    column->addWidget(_stack, 1);

    connect(_error, &RetryView::retry, this, [this] {
        if (auto* c = _graph.notifier(friendRequestsProvider)) detach(c->refresh(), lcContacts);
    });
    _watches.push_back(_graph.watch(this, friendRequestsProvider, [this] { refresh(); }));
    // The count is a provider of its own, so the pending line needs this second watch to follow
    // it.
    _watches.push_back(_graph.watch(this, friendPendingCountProvider, [this] { refresh(); }));
    // Fills the page at once from what the providers hold now.
    refresh();
}

NewFriendsPage::Shows NewFriendsPage::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

QList<RequestTile*> NewFriendsPage::tiles() const {
    QList<RequestTile*> out;
    // Walks the layout rather than the hash, so the tiles come in the order shown. Rules fail the
    // cast, and the stretch has no widget, which the cast turns into null as well.
    for (int i = 0; i < _listLayout->count(); ++i) {
        if (auto* tile = qobject_cast<RequestTile*>(_listLayout->itemAt(i)->widget())) out << tile;
    }
    return out;
}

QString NewFriendsPage::pendingLine() const {
    // Asks whether the line would show if the page did, so the answer holds even while the page
    // itself is hidden.
    return _pending->isVisibleTo(this) ? _pending->text() : QString();
}

void NewFriendsPage::refresh() {
    // Done before the view is chosen, so the early returns below still leave the pending line up
    // to date.
    const int pending = _graph.read(friendPendingCountProvider);
    _pending->setText(QString::number(pending) + QStringLiteral(" 条待处理"));
    _pending->setVisible(pending > 0);

    const auto state = _graph.read(friendRequestsProvider);
    // Only a first load shows the loading view; during a reload that still has a value, the code
    // goes on with that value.
    if (state.isLoading() && !state.hasValue()) {
        _stack->setCurrentIndex(int(Shows::loading));
        return;
    }
    // An error comes before any value the state may still hold.
    if (state.hasError()) {
        _error->setMessage(friendlyError(state.errorPtr(), QStringLiteral("加载失败")));
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    const QList<FriendRequest> list = state.valueOr({});
    // Tiles of an earlier list stay in the layout behind this view. The next list that is not
    // empty reuses or removes them.
    if (list.isEmpty()) {
        _stack->setCurrentIndex(int(Shows::empty));
        return;
    }
    _stack->setCurrentIndex(int(Shows::list));
    // A request keeps its tile across reloads, so a tile that is sending a
    // decision keeps its ring and reports the outcome.
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        // takeAt() hands over the layout item but leaves its widget alone. Old rules are therefore
        // disposed of here, tiles live on for reuse, and the item itself is deleted in either
        // case.
        if (QWidget* w = item->widget(); w && !qobject_cast<RequestTile*>(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QHash<QString, RequestTile*> kept;
    for (int i = 0; i < list.size(); ++i) {
        // 20 + 44 + 12 = 76: the tile's left margin, the avatar and the spacing, so a rule starts
        // where the name does. Three requests get two rules, none above the first.
        if (i > 0) _listLayout->addWidget(rule(_listBody, 20 + 44 + 12));
        // take() also removes the entry, so what is left in _tiles after the loop is exactly the
        // tiles whose request is no longer listed.
        RequestTile* tile = _tiles.take(list[i].id);
        if (tile) {
            tile->setRequest(list[i]);
        } else {
            tile = new RequestTile(_graph, list[i], _listBody);
        }
        kept.insert(list[i].id, tile);
        _listLayout->addWidget(tile);
        tile->show();
    }
    _listLayout->addStretch(1);
    // These tiles are already out of the layout but still children of the list body, so they would
    // stay visible without hide(). Destruction waits for the event loop, and a handle() still
    // suspended then finds its pointer null.
    for (RequestTile* gone : std::as_const(_tiles)) {
        gone->hide();
        gone->deleteLater();
    }
    _tiles = kept;
}

}  // namespace talvek

/*
 * Connects the graph's conversation state to a search field and a stack of pages, of which
 * refresh() picks one. Data flows one way: user actions write to a provider or call the
 * controller, the watches report the change, and refresh() or refreshSenders() copies the state
 * into the model. The list view's selection mirrors the open conversation, and a flag separates
 * the pane's own updates of it from those made by the user. The dialogs run as coroutines that
 * check, after each wait, that the pane still exists before using it.
 */
#include "features/conversations/views/conversation_list_pane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/auth/signed_in_user.h"
#include "features/conversations/conversations_controller.h"
#include "features/conversations/views/conversation_dialogs.h"
#include "features/conversations/views/conversation_tile_delegate.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icons.h"
#include "shared_ui/popup_menu.h"
#include "shared_ui/search_field.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/search_providers.h"
#include "state/session_providers.h"

namespace talvek {

ConversationListPane::ConversationListPane(Graph& graph, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _model(new ConversationListModel(this)),
      _avatars(new AvatarPainter(graph, this)) {
    setObjectName(QStringLiteral("conversationListPane"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(14, 0, 14, 0);
    top->setSpacing(8);
    _search = new SearchField(QStringLiteral("搜索"), this);
    _search->setObjectName(QStringLiteral("conversationSearch"));
    // Escape in the field ends the search and brings the list back.
    _search->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, &ConversationListPane::applySearch);
    top->addWidget(_search, 1);
    _add = new AddMenuButton(this);
    _add->setObjectName(QStringLiteral("addMenuButton"));
    top->addWidget(_add);
    column->addLayout(top);

    _stack = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(_stack);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new ui::Spinner(28, theme::kSeed, spinnerPage), 0, Qt::AlignCenter);
    _error = new RetryView(_stack);
    _list = new ConversationListView(_stack);
    _list->setObjectName(QStringLiteral("conversationList"));
    _list->setAccessibleName(QStringLiteral("会话列表"));
    _list->setModel(_model);
    _list->setItemDelegate(new ConversationTileDelegate(_avatars, _list));
    // The view measures one item and uses that size for all, so the delegate must give every row
    // the same height.
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->verticalScrollBar()->setSingleStep(24);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The pages must be added in the order of the Shows values, since both shows() and refresh()
    // convert between the enum and the stack index: spinner is 0, error 1, empty 2, list 3 and
    // results 4.
    _stack->addWidget(spinnerPage);
    _stack->addWidget(_error);
    _stack->addWidget(new EmptyHint(QStringLiteral("暂无消息"), _stack));
    _stack->addWidget(_list);
    _results = new SearchResultsView(graph, _stack);
    _stack->addWidget(_results);
    column->addWidget(_stack, 1);

    // The delegate paints the avatars itself, so a change in any of them repaints the visible rows
    // as a whole.
    connect(_avatars, &AvatarPainter::changed, _list->viewport(), qOverload<>(&QWidget::update));
    connect(_list, &ConversationListView::rowClicked, this, &ConversationListPane::openRow);
    // A row selected from outside (a screen reader's row action) opens it;
    // the pane's own selection of the open row does not.
    connect(_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!_syncingSelection && !selected.indexes().isEmpty())
                    openRow(selected.indexes().first().row());
            });
    connect(_list, &ConversationListView::rowMenuRequested, this, [this](int row, QPoint pos) {
        // The range is checked here because at() does not check it.
        if (row >= 0 && row < _model->rowCount()) showConversationMenu(_model->at(row), pos);
    });
    connect(_error, &RetryView::retry, this, [this] {
        if (auto* c = controller()) detach(c->refresh(), lcConversations);
    });

    // The first three feed the rows and the choice of page. Friends and the signed-in user affect
    // only the sender names in previews, so they take the shorter path through refreshSenders().
    _watches.push_back(_graph.watch(this, conversationsProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, selectedConversationProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, officialUserIdsProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, friendsProvider, [this] { refreshSenders(); }));
    _watches.push_back(_graph.watch(this, authControllerProvider, [this] { refreshSenders(); }));
    _watches.push_back(_graph.watch(this, conversationSearchProvider, [this] {
        // An opened result ends the search: the field empties itself (a
        // field the user left blank keeps its spaces and caret).
        if (_graph.read(conversationSearchProvider).isEmpty() &&
            !_search->text().trimmed().isEmpty())
            _search->clear();
        refresh();
    }));
    // textChanged is already connected, so a search kept from before runs through applySearch
    // again and also reaches the message search. The two calls after it fill the pane for the
    // first time.
    _search->setText(_graph.read(conversationSearchProvider));
    refreshSenders();
    refresh();
}

void ConversationListPane::refreshSenders() {
    const auto user = signedInUser(_graph.read(authControllerProvider));
    // Signed out, the id is empty; while the friends have no value, the directory is built from an
    // empty list.
    _model->setSenders(user ? user->id : QString(),
                       SenderDirectory(_graph.read(friendsProvider).valueOr({}), {}));
}

ConversationsController* ConversationListPane::controller() const {
    return _graph.notifier(conversationsProvider);
}

ConversationListPane::Shows ConversationListPane::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

void ConversationListPane::paintEvent(QPaintEvent*) {
    paintPaneCard(this);
}

bool ConversationListPane::eventFilter(QObject* watched, QEvent* event) {
    // A field with only spaces is cleared too, since the text is not trimmed here. On an empty
    // field Escape is passed on, so it keeps its usual effect elsewhere.
    if (watched == _search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !_search->text().isEmpty()) {
        _search->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationListPane::applySearch(const QString& text) {
    // Both searches get the same trimmed text: " abc " searches for "abc", and a field of spaces
    // counts as no search.
    const QString query = text.trimmed();
    _graph.notifier(conversationSearchProvider)->set(query);
    if (auto* search = _graph.notifier(messageSearchProvider)) search->setQuery(query);
}

// Brings model and pages in line with the current state and can be called at any time. The first
// condition that holds decides the page: an active search, a first load, an error, an empty list,
// and then the rows. The clock, official ids and selected id are set before that, so they stay
// current whichever page is shown.
void ConversationListPane::refresh() {
    _model->setNow(viewClock(this).now());
    _model->setOfficialIds(_graph.read(officialUserIdsProvider));
    const auto selected = _graph.read(selectedConversationProvider);
    _model->setSelectedId(selected ? std::optional<QString>(selected->id) : std::nullopt);
    // Returns before the rows are updated, so the model keeps its older list during a search. The
    // change that ends the search calls refresh() again and catches up.
    if (!_graph.read(conversationSearchProvider).isEmpty()) {
        _stack->setCurrentIndex(int(Shows::results));
        return;
    }
    const auto state = _graph.read(conversationsProvider);
    // A reload that still holds earlier rows keeps showing them; the spinner is only for loading
    // with nothing to show.
    if (state.isLoading() && !state.hasValue()) {
        _stack->setCurrentIndex(int(Shows::spinner));
        return;
    }
    // Tested before the value is read, so an error takes the page even if rows from an earlier
    // load are still held.
    if (state.hasError()) {
        _error->setMessage(friendlyError(state.errorPtr(), QStringLiteral("加载失败")));
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    const ConversationList list = state.valueOr({});
    if (list.isEmpty()) {
        _model->setConversations({});
        _stack->setCurrentIndex(int(Shows::empty));
        return;
    }
    // A reset keeps the reading position: rows come back where they were.
    const int scroll = _list->verticalScrollBar()->value();
    _model->setConversations(list);
    _list->verticalScrollBar()->setValue(scroll);
    // Must follow setConversations: the row is looked up in the new list, and a model reset has
    // cleared the view's selection. Without an open conversation, -1 clears it.
    selectOpenRow(selected ? openRowOf(selected->id) : -1);
    _stack->setCurrentIndex(int(Shows::list));
}

int ConversationListPane::openRowOf(const QString& id) const {
    // The selection follows its row when the model moves it, so after a
    // message it is still right: no walk over every row per message.
    const QModelIndexList rows = _list->selectionModel()->selectedRows();
    // The id is compared because the selected row may still be that of the conversation open
    // before; then, or with nothing selected, the full search decides.
    if (rows.size() == 1 && _model->at(rows.first().row()).id == id) return rows.first().row();
    return _model->rowOf(id);
}

void ConversationListPane::selectOpenRow(int row) {
    // The list's selection is the open conversation, so a screen reader
    // reports which one that is.
    QItemSelectionModel* selection = _list->selectionModel();
    // selectionChanged is delivered while select() or clearSelection() runs, so the flag has to be
    // set around them. Otherwise the pane's own update would call openRow and mark the
    // conversation read. The guard restores the former value on every way out.
    const QScopedValueRollback guard(_syncingSelection, true);
    if (row < 0) {
        selection->clearSelection();
    } else if (!selection->isRowSelected(row)) {
        selection->select(_model->index(row),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void ConversationListPane::openRow(int row) {
    if (row < 0 || row >= _model->rowCount()) return;
    // A copy, because at() refers into the model's list and setting the selection can lead to
    // refresh(), which may replace that list.
    const Conversation c = _model->at(row);
    _list->setCurrentIndex(_model->index(row));  // the keyboard goes on from here
    _graph.notifier(selectedConversationProvider)->set(c);
    if (auto* ctl = controller()) ctl->markRead(c.id);
}

void ConversationListPane::withController(
    const std::function<void(ConversationsController&)>& change) const {
    if (auto* ctl = controller()) change(*ctl);
}

// The labels and the actions both come from the captured copy of c, so an entry does what its
// label said even if the state changes while the menu is open. A pinned chat offers "取消置顶" and
// calls setPinned with false.
QMenu* ConversationListPane::buildConversationMenu(const Conversation& c) {
    auto* menu = new PopupMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each entry acts on the conversation as it was when the menu opened, and
    // only while the pane is still shown.
    auto onChoice = [this](QAction* entry, const char* name, std::function<void()> run) {
        entry->setObjectName(QLatin1String(name));
        // With the pane as context object, the connection ends with it, so run is never called on
        // a destroyed pane.
        connect(entry, &QAction::triggered, this, [this, run = std::move(run)] {
            if (isVisible()) run();
        });
    };
    onChoice(menu->addEntry(c.isPinned ? IconKind::Pin : IconKind::PinFilled,
                            c.isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶")),
             "pin", [this, c] {
                 withController([&c](auto& ctl) {
                     detach(ctl.setPinned(c.id, !c.isPinned), lcConversations);
                 });
             });
    // Worked out once for both label and action: a count of 0 offers marking as unread, 1 or more
    // offers marking as read.
    const bool unread = c.unreadCount >= 1;
    onChoice(menu->addEntry(IconKind::ChatUnread,
                            unread ? QStringLiteral("标为已读") : QStringLiteral("标为未读")),
             "unread", [this, c, unread] {
                 withController([&c, unread](auto& ctl) {
                     detach(unread ? ctl.markReadRemote(c.id) : ctl.markUnread(c.id),
                            lcConversations);
                 });
             });
    onChoice(
        menu->addEntry(c.isMuted ? IconKind::Bell : IconKind::BellOff,
                       c.isMuted ? QStringLiteral("取消免打扰") : QStringLiteral("消息免打扰")),
        "mute", [this, c] {
            withController(
                [&c](auto& ctl) { detach(ctl.setMuted(c.id, !c.isMuted), lcConversations); });
        });
    // Only one-to-one conversations can have a remark, so a group's menu has no such entry.
    if (!c.isGroup) {
        onChoice(menu->addEntry(IconKind::Rename, QStringLiteral("设置备注")), "remark",
                 [this, c] { detach(editRemark(c), lcConversations); });
    }
    menu->addSeparator();
    onChoice(menu->addDangerEntry(IconKind::Bin, QStringLiteral("删除该聊天")), "delete",
             [this, c] { detach(deleteAfterConfirmation(c), lcConversations); });
    return menu;
}

void ConversationListPane::showConversationMenu(const Conversation& c, const QPoint& globalPos) {
    // popup() returns at once; the choice arrives later through the entries' connections.
    buildConversationMenu(c)->popup(globalPos);
}

// Takes c by value because the coroutine goes on after the caller's menu, and the copies held by
// its entries, may be gone. The pane can also be destroyed while the dialog is open, hence the
// QPointer; a hidden pane counts as a cancelled request.
QCoro::Task<> ConversationListPane::deleteAfterConfirmation(Conversation c) {
    QPointer<ConversationListPane> self(this);
    const bool yes = co_await confirmDeleteConversation(this);
    if (!yes || !self || !self->isVisible()) co_return;
    // From here on only the graph and c are used, so the rest does not depend on the pane staying
    // alive.
    Graph& graph = self->_graph;
    // Read after the wait, as another conversation may have been opened meanwhile. Only if the
    // deleted one is still open is the selection cleared, and that happens before the removal.
    const auto selected = graph.read(selectedConversationProvider);
    if (selected && selected->id == c.id)
        graph.notifier(selectedConversationProvider)->set(std::nullopt);
    // A failure is not caught here and passes to whoever runs this task; the menu hands it to
    // detach.
    if (auto* ctl = graph.notifier(conversationsProvider)) co_await ctl->remove(c.id);
}

QCoro::Task<> ConversationListPane::editRemark(Conversation c) {
    QPointer<ConversationListPane> self(this);
    const std::optional<QString> text = co_await askRemark(this, c);
    // No value means cancelled and ends here; an empty text is a real answer and is passed on to
    // setRemark.
    if (!text || !self || !self->isVisible()) co_return;
    auto* ctl = self->_graph.notifier(conversationsProvider);
    if (!ctl) co_return;
    try {
        co_await ctl->setRemark(c.id, c.targetId, *text);
    } catch (...) {
        // The pane may have gone during the second wait as well, so it is checked again; without
        // it the error has nowhere to appear and is dropped.
        if (self) {
            showAppError(self,
                         QStringLiteral("备注设置失败：") +
                             friendlyError(std::current_exception(), QStringLiteral("未知错误")));
        }
    }
}

}  // namespace talvek

/*
 * Lays out the contacts tab's left column and keeps it in step with the graph's providers. Typing,
 * a chosen row and a click on the new-friends entry each write to a provider; the watches set up
 * in the constructor then call refresh(), which reads the five providers again and updates the
 * search field, the entry, the model and the visible page of the stack. The stack's page numbers
 * are the values of Shows, so the two orders must agree.
 */
#include "features/contacts/views/contacts_list_pane.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/contacts/views/friend_list_view.h"
#include "features/contacts/views/friend_sections.h"
#include "features/contacts/views/new_friend_entry.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/search_field.h"
#include "shared_ui/theme.h"
#include "state/contacts_providers.h"

namespace talvek {

ContactsListPane::ContactsListPane(Graph& graph, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _model(new FriendListModel(this)),
      _avatars(new AvatarPainter(graph, this)) {
    setObjectName(QStringLiteral("contactsListPane"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(14, 0, 14, 4);
    top->setSpacing(8);
    _search = new SearchField(QStringLiteral("搜索联系人"), this);
    _search->setObjectName(QStringLiteral("contactSearch"));
    top->addWidget(_search, 1);
    // The "+" opens the add-friend dialog, as the chats tab's add menu does.
    _add = new SearchPlusButton(this);
    _add->setObjectName(QStringLiteral("contactsAddButton"));
    _add->setAccessibleName(QStringLiteral("加好友"));
    top->addWidget(_add);
    column->addLayout(top);

    _entry = new NewFriendEntry(this);
    column->addWidget(_entry);

    // Pages go in by the order of Shows: loading 0, error 1, empty 2, list 3. shows() and
    // refresh() cast between the enum and the page number, so a page added or moved here needs the
    // same change in the enum.
    _stack = new QStackedWidget(this);
    _stack->addWidget(makeLoadingView(_stack));
    _error = new RetryView(_stack);
    _stack->addWidget(_error);
    _empty = new EmptyHint(QStringLiteral("暂无好友"), _stack);
    _stack->addWidget(_empty);
    _list = new FriendListView(_stack);
    _list->setObjectName(QStringLiteral("friendList"));
    _list->setAccessibleName(QStringLiteral("好友列表"));
    _list->setModel(_model);
    _list->setItemDelegate(new FriendTileDelegate(_avatars, _list));
    _list->verticalScrollBar()->setSingleStep(24);
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    // Tiles are painted by the delegate and have no widget of their own to update, so a changed
    // avatar repaints the whole viewport.
    connect(_avatars, &AvatarPainter::changed, _list->viewport(), qOverload<>(&QWidget::update));
    // The provider gets the trimmed text: " li " is stored as "li". refresh() trims the field as
    // well before comparing, otherwise a space typed at the end would be taken away at once.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _graph.notifier(contactSearchProvider)->set(text.trimmed());
    });
    connect(_add, &QAbstractButton::clicked, this, &ContactsListPane::addFriendRequested);
    connect(_entry, &QAbstractButton::clicked, this, &ContactsListPane::openNewFriends);
    connect(_list, &FriendListView::friendChosen, this, &ContactsListPane::openRow);
    // The notifier can be null, and then the click does nothing. The handler does not wait for the
    // reload; a change of friendsProvider comes back through its watch.
    connect(_error, &RetryView::retry, this, [this] {
        if (auto* c = _graph.notifier(friendsProvider)) detach(c->refresh(), lcContacts);
    });

    // These are the five providers refresh() reads. One read there but not watched here would
    // leave the pane out of date until another one changed. The direct call at the end fills the
    // widgets for the first time.
    _watches.push_back(_graph.watch(this, friendsProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, selectedFriendProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, contactSearchProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, contactsViewProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, friendPendingCountProvider, [this] { refresh(); }));
    refresh();
}

ContactsListPane::Shows ContactsListPane::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

void ContactsListPane::paintEvent(QPaintEvent*) {
    paintPaneCard(this);
}

// The view is switched before the reload starts, so the page does not wait for the requests.
// Without a requests notifier only the view changes.
void ContactsListPane::openNewFriends() {
    _graph.notifier(contactsViewProvider)->set(ContactsView::newFriends);
    if (auto* requests = _graph.notifier(friendRequestsProvider))
        detach(requests->refresh(), lcContacts);
}

// A header or a row out of range has no friend and is ignored. The friend is stored before the
// view is set to profile, so code reacting to the view change already reads the new choice.
void ContactsListPane::openRow(int row) {
    const Friend* person = _model->friendAt(row);
    if (!person) return;
    const Friend chosen = *person;  // the model is rebuilt by the next line
    _list->setCurrentIndex(_model->index(row));
    _graph.notifier(selectedFriendProvider)->set(chosen);
    _graph.notifier(contactsViewProvider)->set(ContactsView::profile);
}

void ContactsListPane::refresh() {
    const QString search = _graph.read(contactSearchProvider);
    // The field follows the provider (a sign-out empties it), without
    // moving the cursor while the user types.
    if (_search->text().trimmed() != search) _search->setText(search);

    const bool onNewFriends = _graph.read(contactsViewProvider) == ContactsView::newFriends;
    _entry->setSelected(onNewFriends);
    _entry->setCount(_graph.read(friendPendingCountProvider));
    const auto selected = _graph.read(selectedFriendProvider);
    // No tile is highlighted while the new-friends page is shown.
    _model->setSelectedId(selected && !onNewFriends ? std::optional<QString>(selected->id)
                                                    : std::nullopt);

    const auto state = _graph.read(friendsProvider);
    // Only a first load shows the loading page. A reload that still has a value goes on below, so
    // the list stays in view meanwhile.
    if (state.isLoading() && !state.hasValue()) {
        _stack->setCurrentIndex(int(Shows::loading));
        return;
    }
    // An error wins even when the state also has a value. The model is left as it was, and a later
    // good state updates it.
    if (state.hasError()) {
        _error->setMessage(friendlyError(state.errorPtr(), QStringLiteral("加载失败")));
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    const QList<Friend> shown = filterFriends(state.valueOr({}), search);
    if (shown.isEmpty()) {
        // Old rows are cleared, so friendAt() cannot return a friend who is no longer listed. A
        // search without a match ends on this page too.
        _model->setSections({});
        _stack->setCurrentIndex(int(Shows::empty));
        return;
    }
    // A changed list keeps the keyboard on the friend it was on.
    const Friend* current = _model->friendAt(_list->currentIndex().row());
    // The id is copied because current points into the model's rows, which setSections() may
    // replace. It stays empty when the current row is a header or there is none.
    const QString currentId = current ? current->id : QString();
    const int scroll = _list->verticalScrollBar()->value();
    _model->setSections(buildFriendSections(shown));
    // Equal rows cause no reset and the index is still valid, so nothing is moved. After a reset
    // the friend is looked up by id: with one new friend sorted above, row 3 becomes row 4. A
    // friend filtered out gives -1 and the list has no current row.
    if (!currentId.isEmpty() && !_list->currentIndex().isValid()) {
        const int row = _model->rowOfFriend(currentId);
        if (row >= 0)
            _list->selectionModel()->setCurrentIndex(_model->index(row),
                                                     QItemSelectionModel::NoUpdate);
    }
    // Restored after the current row is set, as both the reset and that move can scroll the list.
    // The scroll bar clamps a value beyond its maximum.
    _list->verticalScrollBar()->setValue(scroll);
    _stack->setCurrentIndex(int(Shows::list));
}

}  // namespace talvek

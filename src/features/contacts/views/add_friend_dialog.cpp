/*
 * Runs the user search and the friend request as coroutines on top of dialog overlays. A search
 * moves _phase from running to failed or done, and rebuild() turns the tab, the phase, the results
 * and the ids already requested into one of three stacked pages, so a change to that state is
 * followed by a rebuild(). Rows report clicks by signal, and the dialog then opens a chat or
 * awaits AddRequestDialog::ask() before sending. The dialog can go away while a coroutine is
 * suspended, so search() and add() hold a QPointer to it and test that before touching members
 * again.
 */
#include "features/contacts/views/add_friend_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/contacts/views/dialog_parts.h"
#include "features/contacts/views/open_chat.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"

namespace talvek {

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(-13));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextTertiary.name()));
    return label;
}

// A field limited to `max` characters as the user counts them, with its
// "n/max" counter below, right-aligned.
QWidget* limitedField(QLineEdit* field, int max, const char* counterName) {
    // The holder takes the field's current parent, so it has to be made before setParent() moves
    // the field into the holder.
    auto* holder = new QWidget(field->parentWidget());
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    field->setParent(holder);
    field->setFixedHeight(38);
    styleDialogField(field);
    limitCodePoints(field, max);
    column->addWidget(field);
    auto* counter = new QLabel(holder);
    counter->setObjectName(QLatin1String(counterName));
    counter->setAlignment(Qt::AlignRight);
    counter->setFont(theme::font(-11));
    counter->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    // The pointers and the limit are captured by value because the lambda outlives this function.
    // It counts with codePointCount() and not QString::size(), which counts UTF-16 units and gives
    // 2 for a single emoji outside the basic plane.
    auto update = [counter, field, max] {
        counter->setText(QStringLiteral("%1/%2").arg(codePointCount(field->text())).arg(max));
    };
    // textChanged does not fire for the text the field already has, so the first count ("0/60" for
    // an empty message field) is set by hand.
    update();
    // With the counter as context object, the connection ends when the counter is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, counter, update);
    column->addWidget(counter);
    return holder;
}

}  // namespace

// ---- AddRequestDialog ------------------------------------------------------------

AddRequestDialog::AddRequestDialog(Graph& graph, const Friend& user, DialogOverlay* overlay)
    : QWidget(overlay->card()) {
    setObjectName(QStringLiteral("addRequestDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new DialogHeader(QStringLiteral("添加好友"), this);
    column->addWidget(header);

    auto* body = new QWidget(this);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(24, 18, 24, 20);
    b->setSpacing(8);
    auto* who = new QHBoxLayout;
    who->setSpacing(12);
    const QString name = user.displayName();
    who->addWidget(new Avatar(graph, name, user.avatar, 22, false, {}, body));
    auto* nameText = new OneLineText(name, body);
    nameText->setObjectName(QStringLiteral("requestUserName"));
    nameText->setFont(theme::font(-15, QFont::Medium));
    who->addWidget(nameText, 1);
    b->addLayout(who);
    b->addSpacing(10);

    b->addWidget(fieldLabel(QStringLiteral("验证消息"), body));
    // The field needs a parent from the start: limitedField() reads it to place the holder.
    _message = new QLineEdit(body);
    _message->setObjectName(QStringLiteral("requestMessageField"));
    _message->setPlaceholderText(QStringLiteral("填写验证信息，让对方更快通过"));
    _message->setAccessibleName(QStringLiteral("验证消息"));
    b->addWidget(limitedField(_message, kMessageMax, "messageCounter"));
    b->addWidget(fieldLabel(QStringLiteral("备注"), body));
    _remark = new QLineEdit(body);
    _remark->setObjectName(QStringLiteral("requestRemarkField"));
    _remark->setPlaceholderText(QStringLiteral("给TA设置备注名（成为好友后生效）"));
    _remark->setAccessibleName(QStringLiteral("备注"));
    b->addWidget(limitedField(_remark, kRemarkMax, "remarkCounter"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("取消"), body);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _cancel->setFixedHeight(34);
    styleOutlinedButton(_cancel);
    _send = new QPushButton(QStringLiteral("发送"), body);
    _send->setObjectName(QStringLiteral("sendButton"));
    _send->setFixedHeight(34);
    styleFilledButton(_send);
    buttons->addWidget(_cancel);
    buttons->addWidget(_send);
    b->addSpacing(6);
    b->addLayout(buttons);
    column->addWidget(body);

    // The close button of the header and "取消" both end the overlay with 0, "发送" with 1, and ask()
    // takes nothing but 1 as consent. Neither text is required, so sending with both fields empty
    // is accepted.
    connect(header, &DialogHeader::closeRequested, overlay, [overlay] { overlay->done(0); });
    connect(_cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    connect(_send, &QPushButton::clicked, overlay, [overlay] { overlay->done(1); });
}

QCoro::Task<std::optional<FriendRequestDraft>> AddRequestDialog::ask(Graph& graph, QWidget* context,
                                                                     Friend user) {
    // With no widget to lie over, the answer is the same as for a cancelled dialog.
    if (!context) co_return std::nullopt;
    auto* overlay = new DialogOverlay(context, 400);
    overlay->setObjectName(QStringLiteral("addRequestOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new AddRequestDialog(graph, user, overlay);
    overlay->body()->addWidget(dialog);
    dialog->show();
    dialog->messageField()->setFocus();
    // The texts are read as the dialog closes, before its fields go.
    std::optional<FriendRequestDraft> draft;
    // The draft lives in the coroutine frame, which stays in place while ask() is suspended below,
    // so the handler can fill it by reference. A result other than 1 leaves it unset, which the
    // caller reads as cancelled.
    QObject::connect(overlay, &DialogOverlay::finished, dialog, [&draft, dialog](int r) {
        if (r == 1)
            draft = FriendRequestDraft{dialog->messageField()->text().trimmed(),
                                       dialog->remarkField()->text().trimmed()};
    });
    co_await overlay->result();
    co_return draft;
}

// ---- UserResultRow ---------------------------------------------------------------

UserResultRow::UserResultRow(Graph& graph, const Friend& user, Action action, QWidget* parent)
    : QWidget(parent), _user(user), _action(action) {
    setObjectName(QStringLiteral("userResultRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    const QString name = user.displayName();
    row->addWidget(new Avatar(graph, name, user.avatar, 22, false, {}, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameText = new OneLineText(name, this);
    nameText->setFont(theme::font(-14, QFont::Medium));
    texts->addWidget(nameText);
    // A missing id and an empty one are treated alike: the row then has no id line.
    const QString talvekId = user.talvekId.value_or(QString());
    if (!talvekId.isEmpty()) {
        auto* id = new OneLineText(QStringLiteral("岚舟号：") + talvekId, this);
        id->setFont(theme::font(-12));
        id->setColor(theme::kTextTertiary);
        texts->addWidget(id);
    }
    row->addLayout(texts, 1);
    if (action == Action::requested) {
        auto* done = new QLabel(QStringLiteral("已申请"), this);
        done->setObjectName(QStringLiteral("requestedText"));
        done->setFont(theme::font(-13));
        done->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextTertiary.name()));
        row->addWidget(done);
        // Leaving here keeps _button null, so users of actionButton() have to test it for a row in
        // this state.
        return;
    }
    _button = new QPushButton(actionText(), this);
    _button->setObjectName(QStringLiteral("resultAction"));
    // The user's name is part of the accessible name because the visible text is the same on many
    // rows; a screen reader can then tell the buttons apart.
    _button->setAccessibleName(actionText() + u' ' + name);
    _button->setFixedHeight(30);
    styleFilledButton(_button, 6);
    row->addWidget(_button);
    // The action is fixed when the row is made, and a row in the requested state has no button, so
    // the else branch can only mean add. When a user's state changes, the dialog builds a new row
    // instead of altering this one.
    connect(_button, &QPushButton::clicked, this, [this] {
        if (_action == Action::message) {
            emit chatRequested(_user);
        } else {
            emit addRequested(_user);
        }
    });
}

QString UserResultRow::actionText() const {
    switch (_action) {
        case Action::add:
            return QStringLiteral("添加");
        case Action::requested:
            return QStringLiteral("已申请");
        case Action::message:
            return QStringLiteral("发消息");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new action is left out.
    return {};
}

// ---- AddFriendDialog -------------------------------------------------------------

AddFriendDialog::AddFriendDialog(Graph& graph, DialogOverlay* overlay)
    : QWidget(overlay->card()), _graph(graph), _overlay(overlay) {
    setObjectName(QStringLiteral("addFriendDialog"));
    setFixedHeight(620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new DialogHeader(QStringLiteral("加好友/群"), this);
    column->addWidget(_header);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 16, 20, 8);
    searchRow->setSpacing(10);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("addFriendSearch"));
    _field->setPlaceholderText(QStringLiteral("输入国内手机号/岚舟号/群ID进行搜索"));
    _field->setAccessibleName(QStringLiteral("搜索用户"));
    _field->setFixedHeight(38);
    styleDialogField(_field);
    _field
        ->addAction(
            QIcon(iconPixmap(IconKind::Search, 16, theme::kTextTertiary, devicePixelRatioF())),
            QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("搜索"));
    searchRow->addWidget(_field, 1);
    _searchButton = new QPushButton(QStringLiteral("搜索"), this);
    _searchButton->setObjectName(QStringLiteral("addFriendSearchButton"));
    _searchButton->setFixedHeight(38);
    styleFilledButton(_searchButton);
    searchRow->addWidget(_searchButton);
    column->addLayout(searchRow);

    _tabs = new DialogTabBar({QStringLiteral("用户"), QStringLiteral("群聊")}, this);
    column->addWidget(_tabs);

    // The order of the addWidget() calls sets the page numbers: 0 the empty line, 1 loading, 2 the
    // results. rebuild() and bodyState() use these numbers directly, so a page put in between
    // would break both.
    _body = new QStackedWidget(this);
    _empty = new EmptyResult(_body);
    _body->addWidget(_empty);
    _body->addWidget(makeLoadingView(_body));
    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("userResults"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _resultsBody = new QWidget(scroll);
    _resultsBody->setObjectName(QStringLiteral("userResultsBody"));
    // The id selector keeps the white background to this widget; a plain rule would be passed on
    // to the rows inside it.
    _resultsBody->setStyleSheet(QStringLiteral("#userResultsBody { background: white; }"));
    _resultsLayout = new QVBoxLayout(_resultsBody);
    _resultsLayout->setContentsMargins(0, 6, 0, 6);
    _resultsLayout->setSpacing(0);
    scroll->setWidget(_resultsBody);
    _body->addWidget(scroll);
    column->addWidget(_body, 1);

    connect(_header, &DialogHeader::closeRequested, this, &AddFriendDialog::close);
    // The button and the Enter key start the same coroutine and do not wait for it. Starting it
    // again during a search is allowed, as search() numbers its runs.
    connect(_searchButton, &QPushButton::clicked, this, [this] { detach(search(), lcContacts); });
    connect(_field, &QLineEdit::returnPressed, this, [this] { detach(search(), lcContacts); });
    connect(_tabs, &DialogTabBar::tabChosen, this, &AddFriendDialog::setTab);
    // A friend list that arrives while results are shown turns "添加" into
    // "发消息" for those who are friends.
    _friendsWatch = _graph.watch(this, friendsProvider, [this] { rebuild(); });
    // Sets the first page. It comes last because rebuild() uses the stack, the empty view and the
    // results layout created above.
    rebuild();
}

// The dialog is a child of the overlay's card, so the caller does not own the returned pointer and
// may use it only while the overlay lives.
AddFriendDialog* AddFriendDialog::open(Graph& graph, QWidget* context) {
    auto* overlay = new DialogOverlay(context, 520);
    overlay->setObjectName(QStringLiteral("addFriendOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new AddFriendDialog(graph, overlay);
    overlay->body()->addWidget(dialog);
    dialog->show();
    dialog->searchField()->setFocus();
    return dialog;
}

void AddFriendDialog::close() {
    // The QPointer turns null once the overlay is destroyed, so a late close does nothing.
    if (_overlay) _overlay->done(0);
}

// The phase and results are left alone, so going to the group tab and back shows the earlier
// results without another search.
void AddFriendDialog::setTab(int tab) {
    _tab = tab;
    _tabs->setCurrent(tab);
    rebuild();
}

QString AddFriendDialog::bodyState() const {
    if (_body->currentIndex() == 1) return QStringLiteral("loading");
    if (_body->currentIndex() == 2) return QStringLiteral("results");
    return _empty->text();
}

QList<UserResultRow*> AddFriendDialog::rows() const {
    QList<UserResultRow*> out;
    for (int i = 0; i < _resultsLayout->count(); ++i) {
        // The layout also holds the trailing stretch, whose widget() is null and which the cast
        // therefore skips. Rows of the last results stay in the layout while another page is in
        // front, so this list can be filled when bodyState() is not "results".
        if (auto* r = qobject_cast<UserResultRow*>(_resultsLayout->itemAt(i)->widget())) out << r;
    }
    return out;
}

QCoro::Task<> AddFriendDialog::search() {
    const QString text = _field->text().trimmed();
    // The number goes up before the test for empty text, so clearing the field also outdates a
    // search under way. If run 1 is waiting and an empty search makes the counter 2, the answer to
    // run 1 finds 1 != 2 and is dropped, and the page stays empty.
    const quint64 run = ++_searchRun;
    if (text.isEmpty()) {
        _phase = Phase::none;
        rebuild();
        co_return;
    }
    auto* friends = _graph.notifier(friendsProvider);
    _phase = Phase::running;
    rebuild();
    QPointer<AddFriendDialog> self(this);
    // The outcome is gathered in locals, because the members may be gone or belong to a newer run
    // by the time the answer arrives.
    QList<Friend> found;
    QString error;
    bool failed = false;
    try {
        found = co_await friends->searchUsers(text);
    } catch (...) {
        failed = true;
        error = friendlyError(std::current_exception(), QStringLiteral("未知错误"));
    }
    // A later search replaces this one.
    if (!self || run != self->_searchRun) co_return;
    // All three are set together. After a failure the found list is still empty, so old results do
    // not survive it, and after a success the error text is empty.
    self->_phase = failed ? Phase::failed : Phase::done;
    self->_error = error;
    self->_results = found;
    self->rebuild();
}

bool AddFriendDialog::isFriend(const Friend& user) const {
    if (user.isFriend) return true;
    const auto state = _graph.read(friendsProvider);
    // Until the friend list has loaded, the flag on the search result is all there is to go by, so
    // a friend can show as "添加" at first; the watch set up in the constructor rebuilds the rows
    // later.
    if (!state.isData()) return false;
    for (const Friend& f : *state.value()) {
        if (f.id == user.id) return true;
    }
    return false;
}

void AddFriendDialog::openChat(const Friend& user) {
    // A copy is needed because the argument refers to data inside the clicked row, which may go
    // away with the dialog in close(). It also serves as the fallback when the user is not in the
    // loaded friend list.
    Friend chosen = user;
    // The friend list's record carries the remark the title should show.
    const auto state = _graph.read(friendsProvider);
    if (state.isData()) {
        for (const Friend& f : *state.value()) {
            if (f.id == user.id) {
                chosen = f;
                break;
            }
        }
    }
    // close() may end this dialog's life, so the graph is taken out of the member first and
    // nothing after the call touches the object.
    Graph& graph = _graph;
    close();
    openPrivateChat(graph, chosen.id, chosen.displayName(), chosen.avatar, chosen.talvekId);
}

// The user is taken by value: the signal passes a reference into a row, and a rebuild() during
// either wait below can delete that row while the id is still needed.
QCoro::Task<> AddFriendDialog::add(Friend user) {
    QPointer<AddFriendDialog> self(this);
    Graph& graph = _graph;
    const std::optional<FriendRequestDraft> draft =
        co_await AddRequestDialog::ask(graph, this, user);
    // No draft means the request was cancelled; a null self means this dialog went away while the
    // question was open. Nothing has been sent in either case.
    if (!draft || !self) co_return;
    // ask() trims the text, so a message of blanks arrives as "" and is passed on as no message at
    // all. The remark has no such step and goes out as an empty string.
    const std::optional<QString> message =
        draft->message.isEmpty() ? std::nullopt : std::optional<QString>(draft->message);
    const QString userId = user.id;
    try {
        // The remark waits for the other user to accept.
        co_await graph.notifier(friendsProvider)->sendRequest(userId, message, draft->remark);
    } catch (...) {
        // If the dialog was closed during the wait, there is no widget left to show the error on
        // and it is dropped.
        if (self) {
            showAppError(self, friendlyError(std::current_exception(), QStringLiteral("发送失败")));
        }
        // The id is not added to _requested, so the row keeps its "添加" button and the user can try
        // again.
        co_return;
    }
    if (!self) co_return;
    // The ids last as long as this dialog, so a later search that finds the same user again shows
    // "已申请".
    self->_requested.insert(userId);
    self->rebuild();
    showAppToast(self, QStringLiteral("好友申请已发送"));
}

// The tests run from the most general to the most specific: the tab, then the phase, then the
// results. A search that ends while the group tab is open therefore stays out of sight until the
// user tab is chosen again.
void AddFriendDialog::rebuild() {
    auto showEmpty = [this](const QString& text) {
        _empty->setText(text);
        _body->setCurrentIndex(0);
    };
    // The group tab has no lookup of its own yet.
    if (_tab == 1 || _phase == Phase::none) return showEmpty(QStringLiteral("暂无内容"));
    // The old rows are not cleared here; they stay behind the loading page until new results
    // replace them.
    if (_phase == Phase::running) {
        _body->setCurrentIndex(1);
        return;
    }
    if (_phase == Phase::failed) return showEmpty(QStringLiteral("搜索失败：") + _error);
    if (_results.isEmpty()) return showEmpty(QStringLiteral("未找到用户"));

    // takeAt() hands over the layout item but not its widget, so the two are freed separately.
    // deleteLater() keeps a row alive until control is back in the event loop, in case one of its
    // signals is still being delivered, and hide() takes it off the screen meanwhile. The stretch
    // has no widget, so just its item is deleted.
    while (QLayoutItem* item = _resultsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const Friend& user : _results) {
        // Friendship is tested before the request: once a user in _requested turns up in the
        // friend list, the row changes from "已申请" to "发消息" although the id is still in the set.
        const auto action = isFriend(user)                 ? UserResultRow::Action::message
                            : _requested.contains(user.id) ? UserResultRow::Action::requested
                                                           : UserResultRow::Action::add;
        auto* row = new UserResultRow(_graph, user, action, _resultsBody);
        connect(row, &UserResultRow::addRequested, this,
                [this](const Friend& u) { detach(add(u), lcContacts); });
        connect(row, &UserResultRow::chatRequested, this, &AddFriendDialog::openChat);
        _resultsLayout->addWidget(row);
        // A child created after its parent became visible starts out hidden.
        row->show();
    }
    // Keeps a short list at the top instead of spreading its rows over the full height. The next
    // rebuild takes it out along with the rows.
    _resultsLayout->addStretch(1);
    _body->setCurrentIndex(2);
}

}  // namespace talvek

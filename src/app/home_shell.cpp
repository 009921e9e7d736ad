#include "app/home_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <climits>

#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/utils/log_categories.h"
#include "core/utils/startup_trace.h"
#include "features/auth/auth_controller.h"
#include "features/chat/chat_controller.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/contact_profile_pane.h"
#include "features/contacts/views/contacts_list_pane.h"
#include "features/conversations/conversations_controller.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/group_placeholder_pane.h"
#include "features/groups/views/groups_list_pane.h"
#include "features/home/views/side_rail.h"
#include "features/settings/views/settings_dialog.h"
#include "platform/window_host.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/theme.h"
#include "shared_ui/title_bar.h"
#include "state/chat_providers.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

std::optional<TaskbarBadge> taskbarBadgeFor(qint64 unread) {
    if (unread < 1) return std::nullopt;
    const QString icon = unread <= 9 ? QStringLiteral("assets/icons/badge_%1.ico").arg(unread)
                                     : QStringLiteral("assets/icons/badge_more.ico");
    return TaskbarBadge{icon, QStringLiteral("有 %1 条未读消息").arg(unread)};
}

// ---- PaneRow / MainArea -------------------------------------------------------

PaneRow::PaneRow(QWidget* left, QWidget* right, QWidget* parent)
    : QWidget(parent), _left(left), _right(right) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 10, 10);
    row->setSpacing(10);
    row->addWidget(left);
    row->addWidget(right, 1);
}

MainArea::MainArea(Graph& graph, QWidget* parent) : QStackedWidget(parent), _graph(graph) {
    // Empty stand-ins keep every tab at its own index until its row exists.
    for (int tab = 0; tab < 3; ++tab) addWidget(new QWidget(this));
    row(0);
    row(qBound(0, _graph.read(railTabProvider), 2));
    _constructing = false;
    auto apply = [this] { setCurrentWidget(row(qBound(0, _graph.read(railTabProvider), 2))); };
    _tabWatch = _graph.watch(this, railTabProvider, apply);
    apply();
}

PaneRow* MainArea::row(int tab) {
    if (_rows[tab]) return _rows[tab];
    PaneRow* built = nullptr;
    switch (tab) {
        case 0:
            built = new PaneRow(new ConversationListPane(_graph), new ChatPane(_graph), this);
            break;
        case 1:
            built = new PaneRow(new ContactsListPane(_graph), new ContactProfilePane(_graph), this);
            break;
        default:
            built = new PaneRow(new GroupsListPane(_graph), new GroupPlaceholderPane, this);
            break;
    }
    QWidget* standIn = widget(tab);
    insertWidget(tab, built);
    removeWidget(standIn);
    delete standIn;
    _rows[tab] = built;
    if (!_constructing) placeInTabOrder(tab);
    emit rowBuilt(tab, built);
    return built;
}

void MainArea::buildRemaining() {
    for (int tab = 0; tab < 3; ++tab) row(tab);
    startupTrace::mark("home tabs built");
}

void MainArea::placeInTabOrder(int tab) {
    // The window's Tab stops in chain order: those of this row, and the last
    // one of the rows before it.
    QWidget* top = window();
    QWidget* after = nullptr;
    QList<QWidget*> stops;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        if (_rows[tab]->isAncestorOf(w)) {
            stops.append(w);
            continue;
        }
        for (int before = 0; before < tab; ++before) {
            if (_rows[before] && _rows[before]->isAncestorOf(w)) after = w;
        }
    }
    for (QWidget* w : std::as_const(stops)) {
        if (after) QWidget::setTabOrder(after, w);
        after = w;
    }
}

// ---- HomeShell ------------------------------------------------------------------

HomeShell::HomeShell(Graph& graph, WindowHost* host, QWidget* parent)
    : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("homeShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Created content first: the window's first Tab stop (and the focus when
    // it activates) is the chats tab's search field, not a caption button.
    _main = new MainArea(graph, this);
    _titleBar = new TitleBar(host, TitleBar::Kind::full, this);
    _rail = new SideRail(graph, this);
    column->addWidget(_titleBar);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(_rail);
    body->addWidget(_main, 1);
    column->addLayout(body, 1);

    _listWatch = _graph.watch(this, conversationsProvider, [this] { onConversations(); });
    onConversations();

    for (int tab = 0; tab < 3; ++tab) {
        if (_main->isBuilt(tab)) wireRow(tab, _main->row(tab));
    }
    connect(_main, &MainArea::rowBuilt, this, &HomeShell::wireRow);

    // The rail's menu button opens the settings over the window.
    connect(_rail, &SideRail::settingsRequested, this,
            [this] { SettingsDialog::open(_graph, this); });

    // Choosing the contacts tab, even again, reloads the received requests.
    connect(_rail, &SideRail::contactsTabClicked, this, [this] {
        if (auto* requests = _graph.notifier(friendRequestsProvider))
            detach(requests->refresh(), lcContacts);
    });
}

void HomeShell::wireRow(int tab, PaneRow* row) {
    // "加好友/群" in the chats tab's add menu and the contacts tab's "+";
    // "发起群聊" in the add menu and the groups tab's "+".
    auto openAddFriend = [this] { AddFriendDialog::open(_graph, this); };
    auto openCreateGroup = [this] { CreateGroupDialog::open(_graph, this); };
    if (tab == 0) {
        if (auto* chats = qobject_cast<ConversationListPane*>(row->left())) {
            connect(chats->addButton(), &AddMenuButton::addFriendRequested, this, openAddFriend);
            connect(chats->addButton(), &AddMenuButton::createGroupRequested, this,
                    openCreateGroup);
        }
    } else if (tab == 1) {
        if (auto* contacts = qobject_cast<ContactsListPane*>(row->left()))
            connect(contacts, &ContactsListPane::addFriendRequested, this, openAddFriend);
    } else if (auto* groups = qobject_cast<GroupsListPane*>(row->left())) {
        connect(groups, &GroupsListPane::createGroupRequested, this, openCreateGroup);
    }
}

QList<QWidget*> HomeShell::tabStops() const {
    QList<QWidget*> parts{_titleBar, _rail};
    QWidget* panel = nullptr;
    if (auto* row = qobject_cast<PaneRow*>(_main->currentWidget())) {
        parts << row->left() << row->right();
        if (auto* chat = qobject_cast<ChatPane*>(row->right())) panel = chat->infoPanel();
        if (panel) parts << panel;
    }
    QList<QList<QWidget*>> stops(parts.size());
    QWidget* top = window();
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisible() ||
            !w->isEnabled() || w->focusProxy()) {
            continue;
        }
        // The panel lies over the chat: its controls are its own part.
        for (qsizetype i = parts.size() - 1; i >= 0; --i) {
            if (parts[i]->isAncestorOf(w)) {
                stops[i].append(w);
                break;
            }
        }
    }
    QList<QWidget*> ordered;
    for (const QList<QWidget*>& part : std::as_const(stops)) ordered << part;
    return ordered;
}

bool HomeShell::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) return QWidget::focusNextPrevChild(next);
    const QWidget* current = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size() && at < 0; ++i) {
        if (stops[i] == current || stops[i]->isAncestorOf(current)) at = i;
    }
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void HomeShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kPageBackground);
    if (_painted) return;
    _painted = true;
    // The other tabs wait until this frame is on screen: the next turn. A
    // page retired meanwhile (hidden, then deleted) loads nothing more.
    QMetaObject::invokeMethod(
        _main,
        [main = _main] {
            if (main->isVisible()) main->buildRemaining();
        },
        Qt::QueuedConnection);
}

void HomeShell::onConversations() {
    const auto state = _graph.read(conversationsProvider);
    // Only a delivered list counts: loading and errors leave the badge alone.
    if (!state.isData()) return;
    const ConversationList& list = *state.value();
    // Every listed conversation gets its chat controller, which keeps itself
    // alive and loads its history in the background. A message that only
    // moves a row lists no new conversation, so this runs when the set does.
    if (list.membership() != _chatsMadeFor) {
        _chatsMadeFor = list.membership();
        for (const Conversation& c : list)
            _graph.notifier(chatControllerProvider(ChatKey{c.isGroup, c.targetId}));
    }
    updateTaskbarBadge(list.unreadTotal());
}

void HomeShell::updateTaskbarBadge(qint64 unread) {
    const auto taskbar = _graph.read(taskbarProvider);
    if (!taskbar) return;
    const auto badge = taskbarBadgeFor(unread);
    // Most list changes leave the total as it was: tell the taskbar only
    // what is new.
    const auto shown = std::make_pair(badge.has_value(), badge ? unread : qint64(0));
    if (_badgeShown == shown) return;
    _badgeShown = shown;
    if (!badge) {
        taskbar->resetOverlayIcon();
    } else {
        taskbar->setOverlayIcon(badge->iconFile, int(qMin<qint64>(unread, INT_MAX)),
                                badge->description);
    }
}

}  // namespace talvek

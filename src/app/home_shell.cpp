#include "app/home_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <climits>

#include "app/chat_pane.h"
#include "core/async/task.h"
#include "core/graph/graph.h"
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
    _rows[0] = new PaneRow(new ConversationListPane(graph), new ChatPane(graph), this);
    _rows[1] = new PaneRow(new ContactsListPane(graph), new ContactProfilePane(graph), this);
    _rows[2] = new PaneRow(new GroupsListPane(graph), new GroupPlaceholderPane, this);
    for (auto* r : _rows) addWidget(r);
    auto apply = [this] { setCurrentIndex(qBound(0, _graph.read(railTabProvider), 2)); };
    _tabWatch = _graph.watch(this, railTabProvider, apply);
    apply();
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

    // "加好友/群" in the chats tab's add menu and the contacts tab's "+".
    auto openAddFriend = [this] { AddFriendDialog::open(_graph, this); };
    if (auto* chats = qobject_cast<ConversationListPane*>(_main->row(0)->left()))
        connect(chats->addButton(), &AddMenuButton::addFriendRequested, this, openAddFriend);
    if (auto* contacts = qobject_cast<ContactsListPane*>(_main->row(1)->left()))
        connect(contacts, &ContactsListPane::addFriendRequested, this, openAddFriend);
    // "发起群聊" in the add menu and the groups tab's "+".
    auto openCreateGroup = [this] { CreateGroupDialog::open(_graph, this); };
    if (auto* chats = qobject_cast<ConversationListPane*>(_main->row(0)->left()))
        connect(chats->addButton(), &AddMenuButton::createGroupRequested, this, openCreateGroup);
    if (auto* groups = qobject_cast<GroupsListPane*>(_main->row(2)->left()))
        connect(groups, &GroupsListPane::createGroupRequested, this, openCreateGroup);

    // The rail's menu button opens the settings over the window.
    connect(_rail, &SideRail::settingsRequested, this,
            [this] { SettingsDialog::open(_graph, this); });

    // Choosing the contacts tab, even again, reloads the received requests.
    connect(_rail, &SideRail::contactsTabClicked, this, [this] {
        if (auto* requests = _graph.notifier(friendRequestsProvider)) detach(requests->refresh());
    });
}

void HomeShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kPageBackground);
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
    qint64 unread = 0;
    for (const Conversation& c : list) unread += c.unreadCount;
    updateTaskbarBadge(unread);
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

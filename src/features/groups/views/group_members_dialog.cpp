/*
 * Shows a group's members in a grid of tiles and lets managers remove some of them. What is on
 * screen is derived in rebuild() from the members provider, the signed-in user and the manage
 * mode; watches on the two providers, and setManageMode(), call it. The tiles' signals start
 * coroutines: removeMember() asks first and then calls the groups notifier, and openInvite()
 * awaits the invite dialog. Neither edits the grid itself; a changed member list comes back
 * through the watch. The dialog can disappear while a removal waits, so that code holds a guarded
 * pointer.
 */
#include "features/groups/views/group_members_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/groups/views/invite_members_dialog.h"
#include "features/groups/views/member_tiles.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"
#include "state/groups_providers.h"
#include "state/session_providers.h"

namespace talvek {

namespace {
constexpr int kWidth = 460;
constexpr int kHeight = 560;
constexpr int kColumns = 5;
constexpr int kRowGap = 12;
constexpr int kColumnGap = 8;
constexpr int kSide = 20;
}  // namespace

bool memberRemovable(const GroupMember& member, const QString& myId, bool canManage,
                     bool manageMode) {
    // All four conditions must hold. In manage mode an admin can thus remove plain members and
    // other admins, but neither themselves nor the owner; outside manage mode nobody is removable.
    return manageMode && canManage && member.id != myId && member.role != GroupRole::owner;
}

bool canManageGroup(const QList<GroupMember>& members, const QString& myId) {
    for (const GroupMember& m : members) {
        // The user's own entry decides alone. A user who is not in the list, or a list that is
        // still empty, gives false.
        if (m.id == myId) return m.role == GroupRole::owner || m.role == GroupRole::admin;
    }
    return false;
}

GroupMembersDialog::GroupMembersDialog(Graph& graph, DialogOverlay* overlay, const QString& groupId)
    : QWidget(overlay->card()), _graph(graph), _overlay(overlay), _groupId(groupId) {
    setObjectName(QStringLiteral("groupMembersDialog"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kSide, 14, 12, 12);
    header->setSpacing(6);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("membersTitle"));
    _title->setFont(theme::font(-16, QFont::DemiBold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    header->addWidget(_title, 1);
    _manage = new QPushButton(QStringLiteral("管理"), this);
    _manage->setObjectName(QStringLiteral("manageMembers"));
    _manage->setCursor(Qt::PointingHandCursor);
    _manage->setFont(theme::font(-14, QFont::DemiBold));
    _manage->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                       "padding: 4px 8px; border-radius: 6px; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(theme::css(theme::kSeed), theme::css(theme::kSelectedFill)));
    header->addWidget(_manage);
    _close = new ui::IconButton(IconKind::Close, 32, 18, theme::kTextSecondary, this);
    _close->setObjectName(QStringLiteral("membersClose"));
    _close->setLabel(QStringLiteral("关闭"));
    header->addWidget(_close);
    column->addLayout(header);
    column->addWidget(makeRule(this));

    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);
    _loading = makeLoadingView(_body);
    // The pages are loading, error and grid, in that order. rebuild() picks the grid as the last
    // page, so the scroll area has to stay the last one added.
    _body->addWidget(_loading);

    _error = new QWidget(_body);
    auto* e = new QVBoxLayout(_error);
    e->addStretch(1);
    auto* failed = new QLabel(QStringLiteral("加载失败"), _error);
    failed->setObjectName(QStringLiteral("membersFailed"));
    failed->setFont(theme::font(-14));
    failed->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    e->addWidget(failed, 0, Qt::AlignHCenter);
    _retry = new QPushButton(QStringLiteral("重试"), _error);
    _retry->setObjectName(QStringLiteral("membersRetry"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                       "padding: 4px 10px; }")
            .arg(theme::css(theme::kSeed)));
    e->addWidget(_retry, 0, Qt::AlignHCenter);
    e->addStretch(1);
    _body->addWidget(_error);

    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("membersScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _grid = new QWidget(scroll);
    _grid->setObjectName(QStringLiteral("membersGrid"));
    _gridLayout = new QGridLayout(_grid);
    _gridLayout->setContentsMargins(kSide, 16, kSide, 16);
    _gridLayout->setHorizontalSpacing(kColumnGap);
    _gridLayout->setVerticalSpacing(kRowGap);
    // Keeps a few rows together at the top when the grid is lower than the dialog.
    _gridLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(_grid);
    // The card's white shows through (a scroll area paints its own grey).
    scroll->viewport()->setAutoFillBackground(false);
    _grid->setAutoFillBackground(false);
    _body->addWidget(scroll);

    // Goes through setManageMode() and not straight to the field, so the right to manage is
    // checked on each switch.
    connect(_manage, &QPushButton::clicked, this, [this] { setManageMode(!_manageMode); });
    connect(_close, &QAbstractButton::clicked, this, &GroupMembersDialog::close);
    // Nothing is redrawn here: the watch below brings the provider's new state to rebuild().
    connect(_retry, &QPushButton::clicked, this,
            [this] { _graph.invalidate(groupMembersProvider(_groupId)); });

    _watches.push_back(_graph.watch(this, groupMembersProvider(_groupId), [this] { rebuild(); }));
    // The user matters as much as the list: their id decides whether the manage button shows and
    // which tiles can be removed.
    _watches.push_back(_graph.watch(this, authControllerProvider, [this] { rebuild(); }));
    rebuild();
}

GroupMembersDialog* GroupMembersDialog::open(Graph& graph, QWidget* context,
                                             const QString& groupId) {
    // Without a context there is no window to cover, so no dialog is made; callers must expect
    // null.
    if (!context) return nullptr;
    auto* overlay = new DialogOverlay(context, kWidth);
    overlay->setObjectName(QStringLiteral("groupMembersOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new GroupMembersDialog(graph, overlay, groupId);
    overlay->body()->addWidget(dialog);
    dialog->show();
    return dialog;
}

QList<GroupMember> GroupMembersDialog::members() const {
    const auto state = _graph.read(groupMembersProvider(_groupId));
    // The list is copied out because the pointer leads into state, which ends with this function.
    // An empty result can mean no members or nothing loaded; rebuild() asks the state itself to
    // tell the two apart.
    if (const QList<GroupMember>* list = state.valueOrNull()) return *list;
    return {};
}

QString GroupMembersDialog::myId() const {
    const auto auth = _graph.read(authControllerProvider);
    // Empty when nobody is signed in. Callers test for that before comparing, so an empty id is
    // not taken for a member's.
    return auth.user ? auth.user->id : QString();
}

bool GroupMembersDialog::canManage() const {
    const QString me = myId();
    return !me.isEmpty() && canManageGroup(members(), me);
}

GroupMembersDialog::Shows GroupMembersDialog::shows() const {
    if (_body->currentWidget() == _loading) return Shows::loading;
    if (_body->currentWidget() == _error) return Shows::error;
    // The scroll area has no field of its own, so whatever is neither loading nor error counts as
    // the grid.
    return Shows::grid;
}

QString GroupMembersDialog::title() const {
    return _title->text();
}

QList<MemberTile*> GroupMembersDialog::tiles() const {
    // Looks at the grid's direct children, which is why rebuild() has to unparent old tiles and
    // not just schedule their deletion.
    return _grid->findChildren<MemberTile*>(Qt::FindDirectChildrenOnly);
}

InviteTile* GroupMembersDialog::inviteTile() const {
    // Null in manage mode and before the grid is first filled, since the tile exists only in the
    // normal view.
    return _grid->findChild<InviteTile*>(QString(), Qt::FindDirectChildrenOnly);
}

void GroupMembersDialog::setManageMode(bool on) {
    // Only a manager can turn it on.
    _manageMode = on && canManage();
    rebuild();
}

void GroupMembersDialog::rebuild() {
    const auto state = _graph.read(groupMembersProvider(_groupId));
    const QList<GroupMember> list = members();
    const QString me = myId();
    const bool manager = !me.isEmpty() && canManageGroup(list, me);
    _title->setText(QStringLiteral("群成员（%1）").arg(list.size()));
    _manage->setVisible(manager);
    _manage->setText(_manageMode ? QStringLiteral("完成") : QStringLiteral("管理"));

    // A list that is present wins over an error, so a failed reload that still holds the old
    // members keeps the grid. The error page appears only when there is nothing to show.
    if (!state.valueOrNull()) {
        _body->setCurrentWidget(state.hasError() ? _error : _loading);
        return;
    }
    // The grid is small: it is laid out anew on every change.
    while (QLayoutItem* item = _gridLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Without this the old tiles would remain children of the grid until the event loop
            // deletes them, and tiles() and inviteTile() would return them along with the new
            // ones.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // 460 less two sides of 20 and four gaps of 8 leaves 388; over five columns that is 77, the
    // rest of 3 pixels being dropped. The height is 77 / 0.78 = 98.7, rounded to 99.
    const int cellWidth = (kWidth - 2 * kSide - (kColumns - 1) * kColumnGap) / kColumns;
    const int cellHeight = qRound(cellWidth / 0.78);
    int index = 0;
    // Members and the invite tile share this one running index, so the invite tile takes the next
    // free cell. The seventh widget, index 6, goes to row 1, column 1.
    auto place = [&](QWidget* w) {
        w->setFixedSize(cellWidth, cellHeight);
        _gridLayout->addWidget(w, index / kColumns, index % kColumns);
        ++index;
    };
    for (const GroupMember& m : list) {
        auto* tile = new MemberTile(_graph, m, memberRemovable(m, me, manager, _manageMode), _grid);
        // The member is captured by value, as list ends with this function while the tile lives
        // on.
        connect(tile, &MemberTile::removeRequested, this,
                [this, m] { detach(removeMember(m), lcContacts); });
        place(tile);
    }
    // Inviting is hidden while managing, so then the grid holds members only.
    if (!_manageMode) {
        auto* invite = new InviteTile(_grid);
        connect(invite, &QAbstractButton::clicked, this,
                [this] { detach(openInvite(), lcContacts); });
        place(invite);
    }
    _body->setCurrentIndex(_body->count() - 1);
}

void GroupMembersDialog::close() {
    // The overlay is held by a guarded pointer, so closing after it has gone does nothing.
    if (_overlay) _overlay->done(0);
}

// The member is taken by value so that the coroutine keeps its own copy. A rebuild during the
// question can delete the tile and its handler, and a reference into them would then dangle.
QCoro::Task<> GroupMembersDialog::removeMember(GroupMember member) {
    QPointer<GroupMembersDialog> self(this);
    const bool yes = co_await confirmDialog(
        this, QStringLiteral("移出群聊"),
        QStringLiteral("确定将「") + member.nickname + QStringLiteral("」移出群聊吗？"),
        QStringLiteral("移出"), true);
    // Both are needed: the user may decline, and the dialog may have been destroyed while the
    // question was open. From here on the dialog is reached through self.
    if (!yes || !self) co_return;
    // Copied so that the log line in the catch block can name the group even when the dialog no
    // longer exists.
    const QString groupId = self->_groupId;
    try {
        co_await self->_graph.notifier(groupsProvider)->removeMember(groupId, member.id);
    } catch (...) {
        // The reason is not shown: the service's texts for this call are
        // not meant for members.
        qCDebug(lcUi) << "removing" << member.id << "from" << groupId << "failed:"
                      << friendlyError(std::current_exception(), QStringLiteral("未知错误"));
        // Checked again because the removal was a second wait. The failure is logged either way,
        // but shown only while there is a dialog to show it on.
        if (self) showAppError(self, QStringLiteral("移出失败，请稍后再试"));
        co_return;
    }
    // The grid is not touched here; the tile goes when the watch reports a list without this
    // member.
    if (self) showAppToast(self, QStringLiteral("已移出 ") + member.nickname);
}

QCoro::Task<> GroupMembersDialog::openInvite() {
    // The ids are gathered before the invite dialog opens and are not updated while it is open.
    // The set lives in the coroutine, so it lasts for the whole wait.
    QSet<QString> ids;
    for (const GroupMember& m : members()) ids.insert(m.id);
    // The invitation itself drops the group's cached members, so the grid
    // reloads whoever answers.
    co_await InviteMembersDialog::ask(_graph, this, _groupId, ids);
}

}  // namespace talvek

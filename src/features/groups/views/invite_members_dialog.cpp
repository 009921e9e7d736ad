/*
 * Runs the dialog that invites friends to a group, from opening to a yes or no answer. ask()
 * builds the overlay and the dialog, then suspends on the overlay's result, which close() sets to
 * 0 and a successful submit() to kInvited. The picker holds the candidates and the ticks, and its
 * signal keeps the footer current. While a request runs, _submitting blocks a second one; the
 * dialog may be closed meanwhile, so submit() checks that it still exists before going on.
 */
#include "features/groups/views/invite_members_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/progress_ring.h"
#include "shared_ui/search_field.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"
#include "state/groups_providers.h"

namespace talvek {

namespace {
// The width is given to the overlay in ask(), the height to the dialog itself.
constexpr int kWidth = 420;
constexpr int kHeight = 540;
constexpr int kSide = 20;
// The dialog's own result when friends were invited.
constexpr int kInvited = 1;

}  // namespace

// ---- InviteMembersDialog ----------------------------------------------------

InviteMembersDialog::InviteMembersDialog(Graph& graph, DialogOverlay* overlay,
                                         const QString& groupId, QSet<QString> memberIds)
    : QWidget(overlay->card()), _graph(graph), _overlay(overlay), _groupId(groupId) {
    setObjectName(QStringLiteral("inviteMembersDialog"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kSide, 14, 12, 10);
    auto* title = new QLabel(QStringLiteral("邀请好友入群"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(theme::font(-16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    header->addWidget(title, 1);
    _close = new ui::IconButton(IconKind::Close, 32, 18, theme::kTextSecondary, this);
    _close->setObjectName(QStringLiteral("inviteClose"));
    _close->setLabel(QStringLiteral("关闭"));
    header->addWidget(_close);
    column->addLayout(header);

    _picker = new FriendPicker(
        _graph, kSide, {QStringLiteral("暂无好友可邀请"), QStringLiteral("没有可邀请的好友")},
        this);
    _picker->searchField()->setObjectName(QStringLiteral("inviteSearch"));
    _picker->searchField()->setPlaceholderText(QStringLiteral("搜索好友"));
    // Set before rebuild() hands over the friends, so members are left out from the first list on.
    // The ids are those given at opening and are not updated later.
    _picker->setExcluded(memberIds);
    column->addWidget(_picker, 1);
    column->addWidget(makeRule(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(kSide, 12, kSide, 14);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("inviteCount"));
    _count->setFont(theme::font(-13));
    _count->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    footer->addWidget(_count, 1);
    _invite = new QPushButton(QStringLiteral("邀请"), this);
    _invite->setObjectName(QStringLiteral("inviteSubmit"));
    _invite->setAccessibleName(QStringLiteral("邀请"));
    _invite->setFixedSize(88, 36);
    _invite->setFont(theme::font(-14, QFont::DemiBold));
    styleFilledButton(_invite, 8);
    // setStyleSheet() replaces the whole sheet, so the disabled colour is appended to what
    // styleFilledButton() set and must come after it.
    _invite->setStyleSheet(_invite->styleSheet() +
                           QStringLiteral("QPushButton:disabled { background: %1; }")
                               .arg(theme::css(theme::kLightTealDisabled)));
    // A child of the button, placed by hand since the button has no layout: in 88 by 36 the 16 px
    // ring sits at (36, 10).
    _ring = new ProgressRing(16, theme::kOnColour, _invite);
    _ring->move((_invite->width() - 16) / 2, (_invite->height() - 16) / 2);
    footer->addWidget(_invite);
    column->addLayout(footer);

    connect(_close, &QAbstractButton::clicked, this, &InviteMembersDialog::close);
    connect(_picker, &FriendPicker::selectionChanged, this, [this] { refreshFooter(); });
    connect(_invite, &QPushButton::clicked, this, [this] { detach(submit(), lcContacts); });
    // Friends that arrive or change while the dialog is open reach the picker through this watch.
    _watches.push_back(_graph.watch(this, friendsProvider, [this] { rebuild(); }));
    rebuild();
    refreshFooter();
}

QCoro::Task<bool> InviteMembersDialog::ask(Graph& graph, QWidget* context, QString groupId,
                                           QSet<QString> memberIds) {
    // Without a widget to open over, the answer is false and no dialog is made.
    if (!context) co_return false;
    auto* overlay = new DialogOverlay(context, kWidth);
    overlay->setObjectName(QStringLiteral("inviteMembersOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new InviteMembersDialog(graph, overlay, groupId, std::move(memberIds));
    overlay->body()->addWidget(dialog);
    dialog->show();
    dialog->searchField()->setFocus();
    // Suspends here until done() is called on the overlay; a result other than kInvited counts as
    // not invited.
    const int result = co_await overlay->result();
    co_return result == kInvited;
}

InviteMembersDialog* InviteMembersDialog::current(QWidget* context) {
    DialogOverlay* top = openDialog(context);
    // Null as well when the open dialog is of another kind.
    return top ? top->findChild<InviteMembersDialog*>() : nullptr;
}

QLineEdit* InviteMembersDialog::searchField() const {
    return _picker->searchField();
}

QStringList InviteMembersDialog::candidateNames() const {
    QStringList out;
    for (FriendPickRow* r : rows()) out << r->text();
    return out;
}

QString InviteMembersDialog::emptyText() const {
    return _picker->emptyText();
}

QString InviteMembersDialog::countText() const {
    return _count->text();
}

void InviteMembersDialog::rebuild() {
    // With no value yet the picker gets an empty list.
    _picker->setFriends(_graph.read(friendsProvider).valueOr({}));
}

void InviteMembersDialog::toggle(const QString& friendId) {
    _picker->toggle(friendId);
}

// Derives the whole footer from the ticks and _submitting, so it must run after either changes.
// With 3 ticked it reads "已选 3 人" and the button is enabled; during a request the button is
// disabled and its text gives way to the ring.
void InviteMembersDialog::refreshFooter() {
    const int picked = int(_picker->selected().size());
    _count->setText(QStringLiteral("已选 %1 人").arg(picked));
    _invite->setEnabled(picked > 0 && !_submitting);
    _invite->setText(_submitting ? QString() : QStringLiteral("邀请"));
    _ring->setSpinning(_submitting);
}

void InviteMembersDialog::close() {
    if (_overlay) _overlay->done(0);
}

QCoro::Task<> InviteMembersDialog::submit() {
    // Guards direct calls too, which the disabled button would not stop.
    if (_picker->selected().isEmpty() || _submitting) co_return;
    // Becomes null if the dialog is destroyed while the request is awaited.
    QPointer<InviteMembersDialog> self(this);
    _submitting = true;
    refreshFooter();
    // Local copies live in the coroutine's frame, so they outlast the dialog; the log line in the
    // catch block uses them before `self` is checked.
    const QString groupId = _groupId;
    const QStringList ids = _picker->selected();
    GroupInvitation outcome;
    try {
        outcome = co_await _graph.notifier(groupsProvider)->invite(groupId, ids);
    } catch (...) {
        qCDebug(lcUi) << "inviting" << ids << "to" << groupId << "failed:"
                      << friendlyError(std::current_exception(), QStringLiteral("未知错误"));
        if (!self) co_return;
        // The ticks are kept and the dialog stays open, so the user can try again with the same
        // friends.
        self->_submitting = false;
        self->refreshFooter();
        showAppError(self, QStringLiteral("邀请失败，请稍后再试"));
        co_return;
    }
    // When the dialog was closed during the request, no toast follows.
    if (!self || !self->_overlay) co_return;
    // Fetched before done(), after which the dialog can no longer be relied on; the toast belongs
    // to the window beneath.
    QWidget* window = self->window();
    self->_overlay->done(kInvited);
    showAppToast(window, invitationText(outcome));
}

QString invitationText(const GroupInvitation& outcome) {
    // With 3 joined and 1 refused the text is "已邀请 3 人入群，1 人无法邀请"; with none refused it ends after
    // the first part.
    QString text = QStringLiteral("已邀请 %1 人入群").arg(outcome.joined.size());
    // Someone who blocked the inviter is turned away; the others still join.
    if (!outcome.refused.isEmpty())
        text += QStringLiteral("，%1 人无法邀请").arg(outcome.refused.size());
    return text;
}

}  // namespace talvek

/*
 * Shows one person's profile in a dialog card, with actions to set a remark, copy the account,
 * preview the avatar, start a chat, delete or block. open() builds overlay and dialog, which first
 * shows the cached friend or the caller's fallbacks; load() then fetches the profile, and
 * refresh() fills the fields again from _profile and _editedRemark. Actions that wait for an
 * answer are coroutines that hold a QPointer to the dialog, since it may be closed meanwhile. The
 * info row and the avatar preview are separate widgets that know nothing of the dialog.
 */
#include "features/contacts/views/profile_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "core/utils/official_ids.h"
#include "features/contacts/views/open_chat.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/focus_trap.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/official_badge.h"
#include "shared_ui/overlay_owner.h"
#include "shared_ui/popup_menu.h"
#include "shared_ui/remark_dialog.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"

namespace talvek {

// ---- DialogInfoRow ---------------------------------------------------------------

DialogInfoRow::DialogInfoRow(const QString& label, const QString& placeholder, bool clickable,
                             QWidget* parent)
    : QAbstractButton(parent), _label(label), _placeholder(placeholder), _clickable(clickable) {
    setText(label);
    setFixedHeight(46);
    setEnabled(true);
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    // Gives the row its first accessible name and starts it on the placeholder.
    setValue(std::nullopt);
}

void DialogInfoRow::setValue(const std::optional<QString>& value) {
    // Missing, empty and blank values all become the empty string, the one state that shows the
    // placeholder.
    _value = value.value_or(QString()).trimmed();
    // The text is painted by hand, so the accessible name carries both the label and what is
    // shown, placeholder included.
    setAccessibleName(_label + QStringLiteral("：") + shownText());
    update();
}

QString DialogInfoRow::shownText() const {
    return _value.isEmpty() ? _placeholder : _value;
}

bool DialogInfoRow::showsPlaceholder() const {
    return _value.isEmpty();
}

QSize DialogInfoRow::sizeHint() const {
    return QSize(272, 46);
}

void DialogInfoRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rule above every row.
    p.fillRect(QRect(0, 0, width(), 1), theme::kFieldBackground);
    if (_clickable && (underMouse() || hasFocus())) {
        p.fillRect(rect().adjusted(0, 1, 0, 0), theme::kHoverTint);
    }
    p.setFont(theme::font(-14));
    p.setPen(theme::kTextSecondary);
    const QRect box = rect().adjusted(4, 1, -4, 0);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, _label);
    int right = box.right();
    if (_clickable) {
        // An up arrow turned by 90 degrees points right. Its 16 pixels and a gap come off the
        // value's space through the 20 subtracted below.
        p.drawPixmap(QPointF(right - 14, (height() - 16) / 2.0),
                     ui::cachedIcon(IconKind::ArrowUp, 16, theme::kTextHint, devicePixelRatioF())
                         .transformed(QTransform().rotate(90)));
        right -= 20;
    }
    // The label keeps a column of 64 pixels and the value gets the rest. At a width of 272, box
    // runs from 4 to 267, so left is 68; a clickable row ends at 247, leaving 179 pixels before
    // the text is elided.
    const int left = box.left() + 64;
    p.setPen(showsPlaceholder() ? theme::kTextHint : theme::kText);
    p.drawText(QRect(left, box.top(), right - left, box.height()),
               Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(shownText(), Qt::ElideRight, right - left));
}

// ---- AvatarPreview ---------------------------------------------------------------

AvatarPreview::AvatarPreview(Graph& graph, QWidget* context, const QString& name,
                             const std::optional<QString>& avatar, bool isGroup,
                             const std::optional<QString>& groupId)
    : QWidget(context->window()) {
    setObjectName(QStringLiteral("avatarPreview"));
    setAccessibleName(QStringLiteral("头像预览"));
    // The preview is a child of the window, not of the context widget, so it can cover the whole
    // window.
    QWidget* window = context->window();
    setGeometry(window->rect());
    // Lets eventFilter() see the window's resizes and keep the preview the same size.
    window->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    // A preview opened from a view inside the window is tied to that view, with a callback that
    // closes it. With the window itself as context, parenthood is enough: the preview is destroyed
    // along with it.
    if (context != window) {
        tieOverlayToView(this, context, [this] {
            hide();
            deleteLater();
        });
    }
    auto* layout = new QVBoxLayout(this);
    auto* big = new Avatar(graph, name, avatar, 120, isGroup, groupId, this);
    // Clicks on the picture fall through to the preview, so they close it like clicks beside it.
    big->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(big, 0, Qt::AlignCenter);
    trapFocus(this);
    // A child added to a window already on screen stays hidden until shown; raise() then lifts it
    // above its siblings.
    show();
    raise();
    setFocus();
}

void AvatarPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at 217 of 255, about 85 percent opaque, so the window still shines through a little.
    p.fillRect(rect(), QColor(0, 0, 0, 217));
}

void AvatarPreview::mousePressEvent(QMouseEvent*) {
    // Disappears at once, but is deleted later because this handler is still running on the
    // object.
    hide();
    deleteLater();
}

void AvatarPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space ||
        event->key() == Qt::Key_Return) {
        hide();
        deleteLater();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true tells Qt that the Tab key has been dealt with, so the focus does not move. Once
// hidden, the default handling applies again.
bool AvatarPreview::focusNextPrevChild(bool next) {
    // Nothing to walk to: the barrier keeps the focus while shown.
    return isHidden() ? QWidget::focusNextPrevChild(next) : true;
}

bool AvatarPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The resize is only observed; false lets the window process it as usual.
    return false;
}

// ---- ProfileDialog ---------------------------------------------------------------

ProfileDialog::ProfileDialog(Graph& graph, DialogOverlay* overlay, const QString& userId,
                             const std::optional<QString>& fallbackName,
                             const std::optional<QString>& fallbackAvatar)
    : QWidget(overlay->card()),
      _graph(graph),
      _overlay(overlay),
      _userId(userId),
      _fallbackName(fallbackName),
      _fallbackAvatar(fallbackAvatar),
      _profile(cachedFriend()) {
    // The initialiser of _profile calls cachedFriend(), which reads _graph and _userId, so both
    // must be initialised before it.
    setObjectName(QStringLiteral("profileDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 22);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    _more = new ui::IconButton(IconKind::MoreHoriz, 32, 20, theme::kTextSecondary, this);
    _more->setObjectName(QStringLiteral("profileMore"));
    _more->setAccessibleName(QStringLiteral("更多"));
    top->addWidget(_more);
    column->addLayout(top);

    // A slot of fixed size, in which refresh() can swap the avatar without moving the rest of the
    // column.
    _avatarSlot = new QWidget(this);
    _avatarSlot->setFixedSize(72, 72);
    new QHBoxLayout(_avatarSlot);
    _avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_avatarSlot, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    nameRow->addStretch(1);
    _name = new OneLineText(QString(), this);
    _name->setObjectName(QStringLiteral("profileName"));
    _name->setFont(theme::font(-19, QFont::DemiBold));
    // The name asks for no more than its own width, so the stretches on both sides centre it
    // together with the badge.
    _name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameRow->addWidget(_name, 0);
    _badge = new OfficialBadge(this);
    nameRow->addWidget(_badge);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    column->addSpacing(6);

    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(4);
    accountRow->addStretch(1);
    _account = new OneLineText(QString(), this);
    _account->setObjectName(QStringLiteral("profileAccount"));
    _account->setFont(theme::font(-13));
    _account->setColor(theme::kTextTertiary);
    _account->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    accountRow->addWidget(_account);
    _copy = new ui::IconButton(IconKind::Copy, 22, 14, theme::kTextTertiary, this);
    _copy->setObjectName(QStringLiteral("copyAccount"));
    _copy->setAccessibleName(QStringLiteral("复制岚舟号"));
    accountRow->addWidget(_copy);
    accountRow->addStretch(1);
    column->addLayout(accountRow);

    _ip = new QLabel(this);
    _ip->setObjectName(QStringLiteral("profileIpCity"));
    _ip->setFont(theme::font(-13));
    _ip->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextTertiary.name()));
    column->addSpacing(2);
    column->addWidget(_ip, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    _remarkRow =
        new DialogInfoRow(QStringLiteral("备注"), QStringLiteral("点击添加备注"), true, this);
    _remarkRow->setObjectName(QStringLiteral("profileRemark"));
    column->addWidget(_remarkRow);
    _signatureRow =
        new DialogInfoRow(QStringLiteral("签名"), QStringLiteral("暂无签名"), false, this);
    _signatureRow->setObjectName(QStringLiteral("profileSignature"));
    column->addWidget(_signatureRow);
    column->addSpacing(18);

    _send = new QPushButton(QStringLiteral("发送消息"), this);
    _send->setObjectName(QStringLiteral("profileSendMessage"));
    _send->setFixedHeight(40);
    styleFilledButton(_send, 10);
    column->addWidget(_send);

    // The menu is built anew for each click and opens 4 pixels below the button, aligned with its
    // left edge.
    connect(_more, &QAbstractButton::clicked, this,
            [this] { buildMenu()->popup(_more->mapToGlobal(QPoint(0, _more->height() + 4))); });
    connect(_copy, &QAbstractButton::clicked, this, &ProfileDialog::copyAccount);
    connect(_remarkRow, &QAbstractButton::clicked, this,
            [this] { detach(editRemark(), lcContacts); });
    connect(_send, &QAbstractButton::clicked, this, &ProfileDialog::openChat);
    // Fills the fields from the cached friend or the fallbacks, before open() starts the lookup.
    refresh();
}

ProfileDialog* ProfileDialog::open(Graph& graph, QWidget* context, const QString& userId,
                                   const std::optional<QString>& fallbackName,
                                   const std::optional<QString>& fallbackAvatar) {
    // Without a context widget or with a blank id there is nothing to open, so callers must expect
    // null.
    if (!context || userId.trimmed().isEmpty()) return nullptr;
    auto* overlay = new DialogOverlay(context, 320);
    overlay->setObjectName(QStringLiteral("profileOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new ProfileDialog(graph, overlay, userId, fallbackName, fallbackAvatar);
    overlay->body()->addWidget(dialog);
    dialog->show();
    // Started once the dialog is shown, so the cached data is there to read while the profile is
    // fetched. Nobody awaits the task here.
    detach(dialog->load(), lcContacts);
    return dialog;
}

std::optional<Friend> ProfileDialog::cachedFriend() const {
    const auto state = _graph.read(friendsProvider);
    // The pointer is null while the friend list has no value, which counts the same as a person
    // who is not in it.
    if (const QList<Friend>* list = state.valueOrNull()) {
        for (const Friend& f : *list) {
            if (f.id == _userId) return f;
        }
    }
    return std::nullopt;
}

QCoro::Task<> ProfileDialog::load() {
    // Taken before the await; after it, members may be touched only if this is still set.
    QPointer<ProfileDialog> self(this);
    // The service's profile, or (not shown why) what the friend list knew.
    const std::optional<Friend> found = co_await _graph.notifier(friendsProvider)->profile(_userId);
    if (!self) co_return;
    // Replaces the cached friend even when the result is empty. The name and avatar then come from
    // the caller's fallbacks.
    self->_profile = found;
    self->refresh();
}

QString ProfileDialog::shownName() const {
    // The fallback name counts only without any profile; with one, the profile's own display name
    // is used.
    if (!_profile) return _fallbackName.value_or(QString());
    // A remark saved here names the person at once, as the friend list will
    // after its next load.
    if (!_editedRemark) return _profile->displayName();
    // Working on a copy lets displayName() apply its own rules to the new remark, an emptied one
    // included, and leaves _profile as it was loaded.
    Friend renamed = *_profile;
    renamed.remark = _editedRemark;
    return renamed.displayName();
}

std::optional<QString> ProfileDialog::shownAvatar() const {
    // An empty avatar string counts as no avatar, so the fallback is used for it too.
    if (_profile && _profile->avatar && !_profile->avatar->isEmpty()) return _profile->avatar;
    return _fallbackAvatar;
}

QString ProfileDialog::shownAccount() const {
    // Without a number of its own the person is shown by user id, and copyAccount() copies that
    // same text.
    if (_profile && _profile->talvekId && !_profile->talvekId->isEmpty())
        return *_profile->talvekId;
    return _userId;
}

bool ProfileDialog::showsOfficialBadge() const {
    // Reads the flag that refresh() sets, so the answer is right even when the dialog is not on
    // screen.
    return !_badge->isHidden();
}

void ProfileDialog::refresh() {
    const QString name = shownName();
    const auto avatar = shownAvatar();
    // refresh() runs again after the lookup and after a remark change; the avatar is rebuilt only
    // when its name or picture differs, or when there is none yet.
    if (!_avatar || _avatar->look().name != name || _avatar->look().avatarUrl != avatar) {
        // Asked before the old avatar is deleted, so that keyboard focus can be handed to its
        // replacement.
        const bool hadFocus = _avatar && _avatar->hasFocus();
        delete _avatar;
        _avatar = new Avatar(_graph, name, avatar, 36, false, {}, _avatarSlot);
        _avatar->makeButton(QStringLiteral("查看头像"));
        _avatarSlot->layout()->addWidget(_avatar);
        _avatar->show();
        if (hadFocus) _avatar->setFocus(Qt::OtherFocusReason);
        // The connection ends with the deleted avatar, so each new one needs its own.
        connect(_avatar, &Avatar::clicked, this, &ProfileDialog::previewAvatar);
    }
    _name->setText(name);
    // The card is 320 wide and the margins take 24 on each side, which leaves 272. Room for the
    // badge and its gap is held back even when no badge shows.
    _name->setMaximumWidth(272 - (OfficialBadge::capsuleSize().width() + OfficialBadge::kGap));
    // Only the looked-up or cached profile's own number makes it official.
    _badge->setVisible(_profile && isOfficialTalvekId(_profile->talvekId));
    _account->setText(QStringLiteral("岚舟号：") + shownAccount());
    _account->setMaximumWidth(240);
    const QString ip = _profile ? _profile->ipCity.value_or(QString()) : QString();
    _ip->setText(QStringLiteral("IP属地：") + ip);
    _ip->setVisible(!ip.isEmpty());
    // A remark saved here wins over the loaded one, also when it is empty; the row then shows its
    // placeholder.
    _remarkRow->setValue(_editedRemark ? _editedRemark
                                       : (_profile ? _profile->remark : std::nullopt));
    _signatureRow->setValue(_profile ? _profile->signature : std::nullopt);
}

void ProfileDialog::close() {
    if (_overlay) _overlay->done(0);
}

void ProfileDialog::copyAccount() {
    QGuiApplication::clipboard()->setText(shownAccount());
    showAppToast(this, QStringLiteral("已复制"));
}

void ProfileDialog::previewAvatar() {
    new AvatarPreview(_graph, this, shownName(), shownAvatar());
}

void ProfileDialog::openChat() {
    // Everything needed is copied to locals first, because closing may destroy the dialog. After
    // close() no member is used.
    Graph& graph = _graph;
    const QString id = _userId;
    const QString name = shownName();
    const auto avatar = shownAvatar();
    close();
    openPrivateChat(graph, id, name, avatar);
}

QMenu* ProfileDialog::buildMenu() {
    auto* menu = new PopupMenu(this);
    // The menu deletes itself when closed; otherwise each click would leave another one behind as
    // a child of the dialog.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addEntry(IconKind::Person, QStringLiteral("删除好友"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] { detach(removeFriend(false), lcContacts); });
    QAction* block = menu->addDangerEntry(IconKind::Close, QStringLiteral("拉黑"));
    block->setObjectName(QStringLiteral("block"));
    connect(block, &QAction::triggered, this, [this] { detach(removeFriend(true), lcContacts); });
    return menu;
}

QCoro::Task<> ProfileDialog::editRemark() {
    QPointer<ProfileDialog> self(this);
    // The placeholder is a hint and not a remark, so the prompt starts empty in that case.
    const QString current = _remarkRow->showsPlaceholder() ? QString() : _remarkRow->shownText();
    const std::optional<QString> text = co_await askRemarkText(
        this, current, {.objectName = QStringLiteral("profileRemarkDialog")});
    // No value means that no text was given, and nothing is sent. An empty text is a value and
    // goes on, which is how a remark is cleared.
    if (!text || !self) co_return;
    // The reference stays valid across the await below, since text lives in the coroutine's frame.
    const QString& remark = *text;
    try {
        co_await self->_graph.notifier(friendsProvider)->setRemark(self->_userId, remark);
    } catch (...) {
        // On failure _editedRemark keeps its former value, so the row goes on showing the old
        // remark.
        if (self) {
            showAppError(self,
                         QStringLiteral("备注设置失败：") +
                             friendlyError(std::current_exception(), QStringLiteral("未知错误")));
        }
        co_return;
    }
    if (!self) co_return;
    // Set only after the call has succeeded; from here on it overrides the remark in _profile,
    // even if load() finishes later.
    self->_editedRemark = remark;
    self->refresh();
}

QCoro::Task<> ProfileDialog::removeFriend(bool block) {
    QPointer<ProfileDialog> self(this);
    const QString name = shownName();
    const QString title = block ? QStringLiteral("拉黑") : QStringLiteral("删除好友");
    const QString text = block ? QStringLiteral("确定拉黑「") + name +
                                     QStringLiteral("」吗？拉黑后将不再收到对方的消息。")
                               : QStringLiteral("确定删除好友「") + name +
                                     QStringLiteral("」吗？删除后将从通讯录移除，并清空该会话。");
    const QString confirm = block ? QStringLiteral("拉黑") : QStringLiteral("删除");
    const bool yes = co_await confirmDialog(this, title, text, confirm, true);
    // The dialog may have gone while the question was open, so a yes alone is not enough to go on.
    if (!yes || !self) co_return;
    auto* friends = self->_graph.notifier(friendsProvider);
    // A copy in the coroutine's frame, so the calls below do not depend on the dialog staying
    // alive.
    const QString id = self->_userId;
    try {
        // The lists reload and the chat with the person closes. (No
        // conditional inside the co_await: GCC 12 mishandles its temporary.)
        if (block) {
            co_await friends->block(id);
        } else {
            co_await friends->remove(id);
        }
    } catch (...) {
        if (self) {
            showAppError(self,
                         (block ? QStringLiteral("拉黑") : QStringLiteral("删除")) +
                             QStringLiteral("失败：") +
                             friendlyError(std::current_exception(), QStringLiteral("未知错误")));
        }
        co_return;
    }
    if (!self) co_return;
    // Fetched before closing: the toast needs a widget that outlives the dialog.
    QWidget* window = self->window();
    self->close();
    showAppToast(window, block ? QStringLiteral("已拉黑") : QStringLiteral("已删除好友"));
}

}  // namespace talvek

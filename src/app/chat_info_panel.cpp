/*
 * Builds the side panel for an open chat: a header row, a group's members section where there is
 * one, and the action rows, stacked in a scrolling column. The constructor reads the stored
 * settings, fills the rows from them, connects the signals and last starts the account number
 * lookup. Actions that wait for a dialog or a request are coroutines started through detach; the
 * panel can be destroyed while they are suspended, so they go on through a QPointer checked after
 * the wait. Closing, the profile card and the history search are only signalled, and the owner of
 * the panel carries them out.
 */
#include "app/chat_info_panel.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/chat_info_dialogs.h"
#include "app/chat_info_items.h"
#include "app/chat_info_members.h"
#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "core/utils/log_categories.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/groups/views/group_members_dialog.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"
#include "state/groups_providers.h"
#include "state/platform_providers.h"

namespace talvek {

namespace {

// Twice this is 52, just what the header row's fixed height of 84 leaves between its margins of 16
// above and below. Change the three numbers together.
constexpr int kAvatarRadius = 26;

QWidget* divider(QWidget* parent, int height = 8) {
    auto* band = new QWidget(parent);
    band->setFixedHeight(height);
    band->setAttribute(Qt::WA_StyledBackground);
    band->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::kPageBackground)));
    return band;
}

// Makes a blank text count as no text, so callers test only for presence: "  " gives none and "
// 1001 " gives "1001".
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

// ---- ChatInfoHeaderRow ------------------------------------------------------

ChatInfoHeaderRow::ChatInfoHeaderRow(Graph& graph, const ChatInfoTarget& target, QWidget* parent)
    : QAbstractButton(parent), _clickable(!target.isGroup) {
    setObjectName(QStringLiteral("chatInfoHeader"));
    // The row's own paintEvent never draws this text; the visible title is the OneLineText below.
    setText(target.title);
    setAccessibleName(target.title);
    setAttribute(Qt::WA_Hover);
    if (_clickable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleDescription(QStringLiteral("查看资料"));
    } else {
        // hitButton only turns the mouse away. Without focus the keyboard cannot press a group's
        // row either.
        setFocusPolicy(Qt::NoFocus);
    }
    setFixedHeight(84);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(12);
    _avatar =
        new Avatar(graph, target.title, target.avatar, kAvatarRadius, target.isGroup,
                   target.isGroup ? std::optional<QString>(target.targetId) : std::nullopt, this);
    _avatar->setObjectName(QStringLiteral("chatInfoAvatar"));
    _avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(_avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Equal stretches above and below keep the title centred while the account line is hidden, and
    // the pair centred once it shows.
    texts->addStretch(1);
    _title = new OneLineText(target.title, this);
    _title->setObjectName(QStringLiteral("chatInfoTitle"));
    _title->setFont(theme::font(-16, QFont::DemiBold));
    texts->addWidget(_title);
    _account = new OneLineText(QString(), this);
    _account->setObjectName(QStringLiteral("chatInfoAccount"));
    _account->setFont(theme::font(-12));
    _account->setColor(theme::kTextHint);
    _account->hide();
    texts->addWidget(_account);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Room for the chevron drawn at the right end.
    if (_clickable) row->addSpacing(16);
}

// Without a number, or for a group, the line is emptied and hidden. Otherwise the accessible
// description becomes the number line too, in place of the one set at construction. The text is
// not trimmed here: the callers pass it through trimmedOrNone first.
void ChatInfoHeaderRow::setAccountNumber(const std::optional<QString>& number) {
    if (!_clickable || !number) {
        _account->setText(QString());
        _account->hide();
        return;
    }
    _account->setText(QStringLiteral("岚舟号：") + *number);
    _account->show();
    setAccessibleDescription(_account->text());
}

// isHidden tells whether the line itself was hidden, whereas isVisible would also be false while
// the panel around it is not on screen yet.
QString ChatInfoHeaderRow::accountLine() const {
    return _account->isHidden() ? QString() : _account->text();
}

// QAbstractButton asks this before it takes a mouse press, so a point that fails here neither
// presses the row nor emits clicked.
bool ChatInfoHeaderRow::hitButton(const QPoint& pos) const {
    // The avatar answers for itself; a group's row does nothing.
    return _clickable && !_avatar->geometry().contains(pos) && rect().contains(pos);
}

// paintEvent reads underMouse, so entering and leaving must each ask for a repaint or the tint
// would lag behind the pointer.
void ChatInfoHeaderRow::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void ChatInfoHeaderRow::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void ChatInfoHeaderRow::paintEvent(QPaintEvent*) {
    if (!_clickable) return;
    QPainter p(this);
    if (underMouse() || isDown() || hasFocus()) p.fillRect(rect(), theme::kHoverTint);
    // The chevron is the up arrow turned by 90 degrees to point right, 20 from the right edge and
    // centred: in a row 300 wide and 84 high its corner is at x 264, y 34.
    p.drawPixmap(QPointF(width() - 20 - 16, (height() - 16) / 2.0),
                 ui::cachedIcon(IconKind::ArrowUp, 16, theme::kMutedMark, devicePixelRatioF())
                     .transformed(QTransform().rotate(90)));
}

// ---- ChatInfoPanel ----------------------------------------------------------

ChatInfoPanel::ChatInfoPanel(Graph& graph, ChatInfoTarget target,
                             std::function<QCoro::Task<>()> clear, QWidget* parent)
    : QWidget(parent), _graph(graph), _target(std::move(target)), _clearChat(std::move(clear)) {
    setObjectName(QStringLiteral("chatInfoPanel"));
    setAccessibleName(QStringLiteral("聊天信息"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The chat pane gives it its width (kMinWidth to kWidth).
    // Clicks on the panel never fall through to the chat beneath.
    setAttribute(Qt::WA_NoMousePropagation);

    // Read before the rows are built, since they take their first state from these two fields.
    // With no store, or nothing stored for this chat, the notice is off and the period is 0.
    const auto store = _graph.read(preferenceStoreProvider);
    if (store) {
        _screenshotOn = store->value(screenshotKey(_target.targetId)).toBool(false);
        _cleanDays = store->value(cleanKey(_target.targetId)).toInt(0);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 0, 0, 0);  // the hairline at the left edge
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 10, 4);
    bar->addStretch(1);
    _close = new ui::IconButton(IconKind::Close, 32, 18, theme::kTextSecondary, this);
    _close->setObjectName(QStringLiteral("chatInfoClose"));
    _close->setLabel(QStringLiteral("关闭"));
    bar->addWidget(_close);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("chatInfoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the rows adapt to a narrower panel; with the
    // horizontal bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("chatInfoContent"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 16);
    _column->setSpacing(0);
    scroll->setWidget(content);
    // The panel's own white (with its rounded corners) shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    _header = new ChatInfoHeaderRow(_graph, _target, content);
    _column->addWidget(_header);
    _column->addWidget(divider(content));
    // _members stays null in a private chat, as does _quit below, so the connections to both sit
    // inside a group check.
    if (_target.isGroup) {
        _members = new GroupMembersSection(_graph, _target.targetId, content);
        _column->addWidget(_members);
        _column->addWidget(divider(content));
    }

    _history = new PanelItem(QStringLiteral("聊天记录"), {}, false, content);
    _history->setObjectName(QStringLiteral("chatInfoHistory"));
    _column->addWidget(_history);
    _screenshot =
        new PanelSwitchItem(QStringLiteral("截屏通知"),
                            QStringLiteral("开启后，在对话中截屏，双方都会收到通知"), content);
    _screenshot->setObjectName(QStringLiteral("chatInfoScreenshot"));
    // Set before toggled is connected further down, so showing the stored state does not write it
    // back to the store.
    _screenshot->toggle()->setChecked(_screenshotOn);
    _column->addWidget(_screenshot);
    _clean = new PanelItem(
        QStringLiteral("消息定时清理"),
        QStringLiteral("开启后，会话中的消息我已读后，将按设定的时间清理；同时默认开启截屏通知"),
        false, content);
    _clean->setObjectName(QStringLiteral("chatInfoClean"));
    _clean->setValue(cleanPeriodLabel(_cleanDays));
    _column->addWidget(_clean);
    _clearItem = new PanelItem(QStringLiteral("清空聊天内容"), {}, false, content);
    _clearItem->setObjectName(QStringLiteral("chatInfoClear"));
    _column->addWidget(_clearItem);
    _report = new PanelItem(QStringLiteral("投诉"), {}, false, content);
    _report->setObjectName(QStringLiteral("chatInfoReport"));
    _column->addWidget(_report);
    if (_target.isGroup) {
        _quit = new PanelItem(QStringLiteral("退出群聊"), {}, true, content);
        _quit->setObjectName(QStringLiteral("chatInfoQuit"));
        _column->addWidget(_quit);
        // The lambda only starts the member coroutine and is no coroutine itself. The coroutine
        // keeps `this` in its own frame and does not depend on the lambda's captures.
        connect(_quit, &QAbstractButton::clicked, this,
                [this] { detach(confirmQuitGroup(), lcChat); });
        connect(_members, &QAbstractButton::clicked, this, &ChatInfoPanel::openMembers);
    }
    _column->addStretch(1);

    connect(_close, &QAbstractButton::clicked, this, &ChatInfoPanel::closeRequested);
    connect(_header, &QAbstractButton::clicked, this, [this] {
        if (!_target.isGroup) emit profileRequested();
    });
    _header->avatar()->makeButton(QStringLiteral("查看头像"));
    connect(_header->avatar(), &Avatar::clicked, this, &ChatInfoPanel::previewAvatar);
    connect(_history, &QAbstractButton::clicked, this, &ChatInfoPanel::historySearchRequested);
    connect(_screenshot->toggle(), &QAbstractButton::toggled, this,
            &ChatInfoPanel::setScreenshotNotice);
    connect(_clean, &QAbstractButton::clicked, this,
            [this] { detach(openCleanOptions(), lcChat); });
    connect(_clearItem, &QAbstractButton::clicked, this,
            [this] { detach(confirmClear(), lcChat); });
    connect(_report, &QAbstractButton::clicked, this, [this] { detach(openReport(), lcChat); });

    // A number from the loaded friend list shows at once. loadAccountNumber makes the same check
    // and ends without a request when it finds one.
    _header->setAccountNumber(cachedAccountNumber());
    detach(loadAccountNumber(), lcChat);
}

ChatInfoPanel::~ChatInfoPanel() = default;

// The constructor reads with the same key the setter writes; for the id 42 it is
// "screenshot_notify_42". A changed prefix would leave settings already stored unread.
QString ChatInfoPanel::screenshotKey(const QString& targetId) {
    return QStringLiteral("screenshot_notify_") + targetId;
}

QString ChatInfoPanel::cleanKey(const QString& targetId) {
    return QStringLiteral("msg_clean_days_") + targetId;
}

ToggleSwitch* ChatInfoPanel::screenshotSwitch() const {
    return _screenshot->toggle();
}

void ChatInfoPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Square on the chat's side, rounded like the chat pane on the other.
    QPainterPath path;
    // The rectangle starts 12 left of the widget and its corners have a radius of 10, so the left
    // curves end at x -2 and are clipped away. Only the right corners look round.
    path.addRoundedRect(QRectF(rect()).adjusted(-12, 0, 0, 0), 10, 10);
    p.fillPath(path, theme::kSurface);
    // Drawn after the fill, or the surface would cover it. The outer layout's left margin of 1
    // keeps the children off this line.
    p.fillRect(QRect(0, 0, 1, height()), theme::kRailDivider);
}

std::optional<QString> ChatInfoPanel::cachedAccountNumber() const {
    if (_target.isGroup) return std::nullopt;
    // Read, not watched: the friend list's number is only a head start.
    const auto state = _graph.read(friendsProvider);
    if (const QList<Friend>* list = state.valueOrNull()) {
        for (const Friend& f : *list) {
            // The first friend with this id decides. A blank number gives none, and
            // loadAccountNumber then goes on to ask for the profile.
            if (f.id == _target.targetId) return trimmedOrNone(f.talvekId);
        }
    }
    return std::nullopt;
}

// Asks for the peer's profile when the friend list gave no number. The panel may be gone when the
// answer comes, so after the wait only `self` is used; without a number the line stays hidden.
QCoro::Task<> ChatInfoPanel::loadAccountNumber() {
    if (_target.isGroup) co_return;
    if (cachedAccountNumber()) co_return;
    QPointer<ChatInfoPanel> self(this);
    // None when the service cannot say: the line is left out.
    const std::optional<Friend> profile =
        co_await _graph.notifier(friendsProvider)->profile(_target.targetId);
    const std::optional<QString> number =
        profile ? trimmedOrNone(profile->talvekId) : std::optional<QString>();
    if (self && number) self->_header->setAccountNumber(number);
}

// Serves both the switch's toggled signal and direct calls. Called with true while the switch is
// off, setChecked emits toggled and enters here again; that inner call finds the switch already
// equal to `on`, so it stops there. The value is then stored twice, which changes nothing.
void ChatInfoPanel::setScreenshotNotice(bool on) {
    _screenshotOn = on;
    if (_screenshot->toggle()->isChecked() != on) _screenshot->toggle()->setChecked(on);
    // A failed write is not reported: the switch is only remembered here.
    if (const auto store = _graph.read(preferenceStoreProvider))
        store->setValue(screenshotKey(_target.targetId), on);
}

QCoro::Task<> ChatInfoPanel::openCleanOptions() {
    QPointer<ChatInfoPanel> self(this);
    // No value means nothing was chosen, and the old period stays. A chosen 0 is a real answer: it
    // is stored like the others and turns the clean-up off.
    const std::optional<int> chosen = co_await askCleanPeriod(this, _cleanDays);
    if (!chosen || !self) co_return;
    self->_cleanDays = *chosen;
    self->_clean->setValue(cleanPeriodLabel(*chosen));
    if (const auto store = self->_graph.read(preferenceStoreProvider))
        store->setValue(cleanKey(self->_target.targetId), *chosen);
    showAppToast(self, *chosen > 0 ? QStringLiteral("已设置 ") + cleanPeriodLabel(*chosen) +
                                         QStringLiteral(" 后清理")
                                   : QStringLiteral("已关闭定时清理"));
}

QCoro::Task<> ChatInfoPanel::confirmClear() {
    QPointer<ChatInfoPanel> self(this);
    const bool yes = co_await confirmDialog(
        this, QStringLiteral("清空聊天内容"),
        QStringLiteral("确定要清空与该会话的全部聊天记录吗？此操作不可恢复。"),
        QStringLiteral("清空"), true);
    if (!yes || !self) co_return;
    // The chat's clear reports no failure of its own; the toast follows its
    // return.
    const auto clear = self->_clearChat;
    if (clear) co_await clear();
    if (self) showAppToast(self, QStringLiteral("已清空聊天内容"));
}

QCoro::Task<> ChatInfoPanel::openReport() {
    // For a group no report is sent from here; the toast points to reporting a member's message
    // instead.
    if (_target.isGroup) {
        showAppToast(this, QStringLiteral("群聊投诉请长按具体成员的消息进行举报"));
        co_return;
    }
    QPointer<ChatInfoPanel> self(this);
    const std::optional<ReportChoice> choice = co_await askReport(this);
    if (!choice || !self) co_return;
    // A local copy, so the id outlives the panel while the request runs.
    const QString reported = self->_target.targetId;
    try {
        co_await self->_graph.notifier(friendsProvider)
            ->report(reported, choice->type, choice->note);
    } catch (...) {
        // The panel may have closed during the request; then neither failure nor success is shown.
        // friendlyError needs the current exception, so it has to be called inside this handler.
        if (self) {
            showAppToast(self, QStringLiteral("提交失败：") +
                                   shortErrorText(friendlyError(std::current_exception(),
                                                                QStringLiteral("未知错误"))));
        }
        co_return;
    }
    if (self) showAppToast(self, QStringLiteral("投诉已提交，我们会尽快处理"));
}

QCoro::Task<> ChatInfoPanel::confirmQuitGroup() {
    if (!_target.isGroup) co_return;
    QPointer<ChatInfoPanel> self(this);
    const bool yes = co_await confirmDialog(
        this, QStringLiteral("退出群聊"), QStringLiteral("退出后将不再接收该群消息，确定退出吗？"),
        QStringLiteral("退出"), true);
    if (!yes || !self) co_return;
    // Copied because the failure log below needs the id even when the panel is already gone.
    const QString groupId = self->_target.targetId;
    // Leaving closes the group's chat and this panel with it: the toast
    // goes on the window.
    QPointer<QWidget> window = self->window();
    try {
        co_await self->_graph.notifier(groupsProvider)->quit(groupId);
    } catch (...) {
        qCDebug(lcUi) << "leaving group" << groupId << "failed:"
                      << friendlyError(std::current_exception(), QStringLiteral("未知错误"));
        // After a failure the panel stays open, so leaving can be tried again.
        if (self) showAppError(self, QStringLiteral("退出失败，请稍后再试"));
        co_return;
    }
    // Needed when the panel outlives the request: the owner then hides it and schedules its
    // deletion. If it is already gone, only the toast is left to do.
    if (self) emit self->closeRequested();
    if (window) showAppToast(window, QStringLiteral("已退出群聊"));
}

void ChatInfoPanel::openMembers() {
    if (_target.isGroup) GroupMembersDialog::open(_graph, this, _target.targetId);
}

void ChatInfoPanel::previewAvatar() {
    // The group id goes along only for a group, the same choice the header row makes for its own
    // avatar.
    new AvatarPreview(_graph, this, _target.title, _target.avatar, _target.isGroup,
                      _target.isGroup ? std::optional<QString>(_target.targetId) : std::nullopt);
}

}  // namespace talvek

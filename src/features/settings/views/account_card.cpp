/*
 * Shows who is signed in and offers copying the account number and signing out. The constructor
 * builds the fixed widgets once, then watches the session; rebuild runs at the start and on each
 * session change to refill the texts and, if needed, replace the avatar. The card does not sign
 * out by itself: the button only emits logoutRequested for its owner to act on.
 */
#include "features/settings/views/account_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/graph/graph.h"
#include "features/auth/signed_in_user.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/session_providers.h"

namespace talvek {

namespace {
const QString kNoUser = QStringLiteral("未登录");
}

AccountCard::AccountCard(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsAccountCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(14);
    // The slot has a fixed size and stays in the row, so the avatar inside can be deleted and made
    // anew without the texts shifting.
    _avatarSlot = new QWidget(this);
    _avatarSlot->setFixedSize(56, 56);
    auto* slotLayout = new QVBoxLayout(_avatarSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_avatarSlot);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    _name = new OneLineText(QString(), this);
    _name->setObjectName(QStringLiteral("settingsAccountName"));
    _name->setFont(theme::font(-17, QFont::DemiBold));
    _name->setColor(theme::kText);
    texts->addWidget(_name);
    auto* accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->setSpacing(4);
    _account = new OneLineText(QString(), this);
    _account->setObjectName(QStringLiteral("settingsAccountNumber"));
    _account->setFont(theme::font(-13));
    _account->setColor(theme::kTextTertiary);
    accountRow->addWidget(_account);
    _copy = new ui::IconButton(IconKind::Copy, 26, 16, theme::kTextTertiary, this);
    _copy->setObjectName(QStringLiteral("settingsCopyAccount"));
    _copy->setLabel(QStringLiteral("复制岚舟号"));
    accountRow->addWidget(_copy);
    // The stretch takes the spare width, which keeps the copy button right beside the number.
    accountRow->addStretch(1);
    texts->addLayout(accountRow);
    row->addLayout(texts, 1);

    _logout = new QPushButton(QStringLiteral("退出登录"), this);
    _logout->setObjectName(QStringLiteral("settingsLogout"));
    _logout->setAccessibleName(QStringLiteral("退出登录"));
    _logout->setCursor(Qt::PointingHandCursor);
    _logout->setFixedHeight(34);
    _logout->setFont(theme::font(-14));
    // %1 is the error colour for text and borders, %2 a nearly transparent red for hovering. The
    // thicker border marks keyboard focus.
    _logout->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; "
                       "border-radius: 8px; padding: 0 16px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { border: 2px solid %1; }")
            .arg(theme::css(theme::kError), theme::css(QColor(0xE5, 0x39, 0x35, 20))));
    row->addWidget(_logout, 0, Qt::AlignVCenter);

    connect(_copy, &QAbstractButton::clicked, this, &AccountCard::copyAccount);
    connect(_logout, &QPushButton::clicked, this, &AccountCard::logoutRequested);
    _sessionWatch = _graph.watch(this, authControllerProvider, [this] { rebuild(); });
    // Fills the card during construction; the watch serves later changes.
    rebuild();
}

// Reads the label itself, so without a user this is "未登录" and not an empty string.
QString AccountCard::shownName() const {
    return _name->text();
}

void AccountCard::rebuild() {
    const auto user = signedInUser(_graph.read(authControllerProvider));
    const QString name = user ? user->displayName() : kNoUser;
    // Kept without the "岚舟号：" prefix, because copyAccount puts exactly this string on the
    // clipboard.
    _accountId = user ? user->accountId() : QString();
    _name->setText(name);
    _account->setText(QStringLiteral("岚舟号：") + _accountId);
    const std::optional<QString> url = user ? user->avatar : std::nullopt;
    // The texts are already updated at this point; only the avatar is spared. A session change
    // that leaves name and picture address as they were keeps the existing widget.
    if (_avatar && _avatar->look().name == name && _avatar->look().avatarUrl == url) return;
    // On the first run this deletes a null pointer, which does nothing. Later, deleting the old
    // widget also takes it out of the slot's layout, so the new one does not end up beside it.
    delete _avatar;
    _avatar = new Avatar(_graph, name, url, 28, false, {}, _avatarSlot);
    _avatar->setObjectName(QStringLiteral("settingsAvatar"));
    _avatarSlot->layout()->addWidget(_avatar);
}

void AccountCard::copyAccount() {
    QGuiApplication::clipboard()->setText(_accountId);
    showAppToast(this, QStringLiteral("已复制"));
}

// Only the rounded shape is filled; the corners outside it stay unpainted and show what lies
// behind the card.
void AccountCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, theme::kSurface);
}

}  // namespace talvek

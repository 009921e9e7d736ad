/*
 * Builds the fixed bar above a chat, with title and badge over a subtitle and the panel button at
 * the right. A click on the button flips the panel state and then emits infoPanelToggled(), while
 * setInfoPanelShown() only updates the state and the button's accent, so the owner can call it
 * without causing a loop.
 */
#include "features/chat/views/chat_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "features/chat/views/elided_label.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/official_badge.h"
#include "shared_ui/theme.h"

namespace talvek {

ChatHeader::ChatHeader(bool isGroup, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatHeader"));
    setFixedHeight(60);
    auto* headerRow = new QHBoxLayout(this);
    headerRow->setContentsMargins(20, 8, 14, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    _title = new ElidedLabel(this);
    _title->setObjectName(QStringLiteral("chatTitle"));
    _title->setFont(theme::font(-16, QFont::DemiBold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    titleRow->addWidget(_title);
    _badge = new OfficialBadge(this);
    titleRow->addWidget(_badge);
    // The stretch takes the spare width, so the badge stays beside the title.
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    _subtitle = new QLabel(isGroup ? QStringLiteral("群聊") : QString(), this);
    // Hidden while empty, so a lone title sits in the middle.
    _subtitle->setVisible(isGroup);
    _subtitle->setObjectName(QStringLiteral("chatSubtitle"));
    _subtitle->setFont(theme::font(-12));
    _subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    titles->addWidget(_subtitle);
    headerRow->addLayout(titles, 1);
    _more = new ui::IconButton(IconKind::MoreHoriz, 34, 24, theme::kTextSecondary, this);
    _more->setObjectName(QStringLiteral("moreButton"));
    _more->setLabel(QStringLiteral("聊天信息"));
    connect(_more, &QAbstractButton::clicked, this, [this] {
        // The state changes before the signal goes out, so a slot that reads infoPanelShown() gets
        // the new value.
        setInfoPanelShown(!_infoPanelShown);
        emit infoPanelToggled(_infoPanelShown);
    });
    headerRow->addWidget(_more);
}

void ChatHeader::setTitle(const QString& title, bool official) {
    _title->setFullText(title);
    // The label may cut a long title; the tooltip gives it in full.
    _title->setToolTip(title);
    _badge->setVisible(official);
}

bool ChatHeader::showsOfficialBadge() const {
    // isVisible() would also be false while the header itself is off screen, so the badge's own
    // hidden state is asked.
    return !_badge->isHidden();
}

void ChatHeader::setPresence(std::optional<bool> online) {
    // Unknown presence gives an empty text, which hides the subtitle. On a group's header this
    // would replace its fixed subtitle.
    const QString text = !online   ? QString()
                         : *online ? QStringLiteral("在线")
                                   : QStringLiteral("离线");
    _subtitle->setText(text);
    _subtitle->setVisible(!text.isEmpty());
}

QString ChatHeader::subtitle() const {
    return _subtitle->text();
}

void ChatHeader::setInfoPanelShown(bool shown) {
    _infoPanelShown = shown;
    _more->setAccent(shown);
}

QWidget* ChatHeader::moreButton() const {
    return _more;
}

}  // namespace talvek

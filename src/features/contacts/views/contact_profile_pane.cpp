/*
 * Shows one of three stacked pages: a placeholder, the new-friends page or the card of the
 * selected friend. Watches on the contacts view and on the selected friend both lead to refresh(),
 * which reads the two values afresh and picks the page, with the new-friends view winning over a
 * selection. A card's contents are fixed when it is built, so a changed record is shown by
 * replacing the card, not by updating it.
 */
#include "features/contacts/views/contact_profile_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/graph/graph.h"
#include "features/contacts/views/new_friends_page.h"
#include "features/contacts/views/open_chat.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"
#include "state/contacts_providers.h"

namespace talvek {

namespace {

QLabel* greyLine(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(-13));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextTertiary.name()));
    // Lets the user mark the text with the mouse and copy it, for instance the account number.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget* thinRule(QWidget* parent) {
    return makeRule(parent, theme::kFieldBackground);
}

}  // namespace

// ---- InfoRow ---------------------------------------------------------------------

InfoRow::InfoRow(const QString& label, const std::optional<QString>& value,
                 const QString& placeholder, QWidget* parent)
    : QWidget(parent) {
    // A missing value, an empty one and one made of blanks all lead to the placeholder: "  " is
    // trimmed to "" and shown in the hint colour, while " abc " is shown as "abc".
    const QString trimmed = value.value_or(QString()).trimmed();
    _placeholder = trimmed.isEmpty();
    _shown = _placeholder ? placeholder : trimmed;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    auto* name = new QLabel(label, this);
    name->setFixedWidth(64);
    name->setFont(theme::font(-14));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextSecondary.name()));
    row->addWidget(name);
    auto* text = new OneLineText(_shown, this);
    text->setObjectName(QStringLiteral("infoValue"));
    text->setFont(theme::font(-14));
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setColor(_placeholder ? theme::kTextHint : theme::kText);
    // The label is included so that a screen reader says what the value stands for, placeholder or
    // not.
    text->setAccessibleName(label + QStringLiteral("：") + _shown);
    row->addWidget(text, 1);
}

// ---- FriendProfileCard -----------------------------------------------------------

FriendProfileCard::FriendProfileCard(Graph& graph, const Friend& person, QWidget* parent)
    : QWidget(parent), _graph(graph), _person(person) {
    setObjectName(QStringLiteral("friendProfileCard"));
    // This cap works together with the large stretch factor refresh() gives the card: the card
    // grows to 460 pixels and the margins take what is left.
    setMaximumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 40, 24, 24);
    column->setSpacing(0);
    const QString name = person.displayName();
    column->addWidget(new Avatar(graph, name, person.avatar, 44, false, {}, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(14);
    auto* title = new OneLineText(name, this);
    title->setObjectName(QStringLiteral("cardName"));
    title->setFont(theme::font(-22, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(6);
    const QString talvekId = person.talvekId.value_or(QString());
    if (!talvekId.isEmpty()) {
        auto* id = greyLine(QStringLiteral("岚舟号：") + talvekId, this);
        id->setObjectName(QStringLiteral("cardTalvekId"));
        column->addWidget(id, 0, Qt::AlignHCenter);
        column->addSpacing(2);
    }
    const QString city = person.ipCity.value_or(QString());
    if (!city.isEmpty()) {
        auto* ip = greyLine(QStringLiteral("IP属地：") + city, this);
        ip->setObjectName(QStringLiteral("cardIpCity"));
        column->addWidget(ip, 0, Qt::AlignHCenter);
    }
    column->addSpacing(24);
    // Unlike the account number and the city above, which are left out when empty, these three
    // rows are always present and fall back to their placeholder. A new row needs just one more
    // entry here.
    const struct {
        const char* objectName;
        QString label;
        std::optional<QString> value;
        QString placeholder;
    } rows[] = {
        {"remarkRow", QStringLiteral("备注"), person.remark, QStringLiteral("未设置备注")},
        {"nicknameRow", QStringLiteral("昵称"), person.nickname, QStringLiteral("—")},
        {"signatureRow", QStringLiteral("描述"), person.signature, QStringLiteral("未填写")},
    };
    for (const auto& r : rows) {
        // A rule goes above each row and one more follows the loop, so three rows are framed by
        // four rules.
        column->addWidget(thinRule(this));
        auto* row = new InfoRow(r.label, r.value, r.placeholder, this);
        row->setObjectName(QLatin1String(r.objectName));
        column->addWidget(row);
    }
    column->addWidget(thinRule(this));
    column->addSpacing(28);
    _send = new QPushButton(QStringLiteral("发送消息"), this);
    _send->setObjectName(QStringLiteral("sendMessageButton"));
    _send->setIcon(makeIcon(IconKind::Message, 18, Qt::white));
    _send->setFixedHeight(40);
    _send->setMinimumWidth(180);
    styleFilledButton(_send, 10);
    column->addWidget(_send, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The chat is opened from the card's own copy of the friend, so a click does not depend on
    // what is selected at that moment.
    connect(_send, &QPushButton::clicked, this,
            [this] { openPrivateChat(_graph, _person.id, _person.displayName(), _person.avatar); });
}

// ---- ContactProfilePane ----------------------------------------------------------

ContactProfilePane::ContactProfilePane(Graph& graph, QWidget* parent)
    : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("contactProfilePane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Pages are added in the order placeholder, new friends, card. The values of Shows have to
    // follow the same order, because shows() and refresh() cast straight between the enum and the
    // page index.
    _stack = new QStackedWidget(this);
    column->addWidget(_stack);

    _placeholder = makePlaceholderView(QStringLiteral("选择一位联系人查看资料"),
                                       QStringLiteral("contactPlaceholder"), _stack);
    _stack->addWidget(_placeholder);

    _newFriends = new NewFriendsPage(graph, _stack);
    _stack->addWidget(_newFriends);

    // The card, centred and scrolling when the window is short.
    auto* scroll = new QScrollArea(_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the holder fill the viewport, which gives the stretches beside the card room to centre
    // it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _cardHolder = new QWidget(scroll);
    _cardHolder->setObjectName(QStringLiteral("cardHolder"));
    _cardHolder->setStyleSheet(QStringLiteral("#cardHolder { background: white; }"));
    auto* holder = new QHBoxLayout(_cardHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    // The card takes up to its widest, the margins the rest.
    holder->addStretch(1);
    // The two stretches take positions 0 and 1. refresh() inserts the card at position 1, which
    // puts it between them.
    holder->addStretch(1);
    scroll->setWidget(_cardHolder);
    _stack->addWidget(scroll);

    // Both watches call the same function because the page depends on both values together.
    _watches.push_back(_graph.watch(this, contactsViewProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, selectedFriendProvider, [this] { refresh(); }));
    refresh();
}

ContactProfilePane::Shows ContactProfilePane::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

void ContactProfilePane::paintEvent(QPaintEvent*) {
    paintPaneCard(this);
}

void ContactProfilePane::refresh() {
    // Returning here leaves an existing card in place, so going back to the contacts with the same
    // friend selected shows it again without building a new one.
    if (_graph.read(contactsViewProvider) == ContactsView::newFriends) {
        _stack->setCurrentIndex(int(Shows::newFriends));
        return;
    }
    const auto selected = _graph.read(selectedFriendProvider);
    if (!selected) {
        _stack->setCurrentIndex(int(Shows::placeholder));
        if (_card) {
            _card->hide();
            _card->deleteLater();
            // Cleared at once, because the deletion itself waits for the event loop and the next
            // refresh() tests this pointer to see whether there is a card.
            _card = nullptr;
        }
        return;
    }
    // The card shows the friend as stored at the click; a new click (even on
    // the same friend) stores a fresh record.
    if (!_card || !(_card->person() == *selected)) {
        // The old card may still have a click in progress, so it is hidden now and freed later
        // instead of being deleted on the spot.
        if (_card) {
            _card->hide();
            _card->deleteLater();
        }
        _card = new FriendProfileCard(_graph, *selected, _cardHolder);
        // The cast relies on the constructor having given the holder a QHBoxLayout. With factors
        // 1, 1000 and 1, a holder 400 pixels wide goes almost wholly to the card; at 560 the card
        // stops at its maximum of 460 and the margins get about 50 each.
        static_cast<QHBoxLayout*>(_cardHolder->layout())->insertWidget(1, _card, 1000);
    }
    // Also needed when the card was kept, since the new-friends page may have been in front until
    // now.
    _stack->setCurrentIndex(int(Shows::card));
}

}  // namespace talvek

#include "features/home/views/home_shell.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <climits>

#include "core/graph/graph.h"
#include "features/auth/auth_controller.h"
#include "features/chat/chat_controller.h"
#include "features/conversations/conversations_controller.h"
#include "features/conversations/views/chat_pane.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/home/views/view_helpers.h"
#include "platform/window_host.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/avatar.h"
#include "shared_ui/theme.h"
#include "state/chat_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

namespace {
const QColor kIconColor(0x1F, 0x27, 0x33);
const QColor kCaptionIcon(0x5B, 0x65, 0x77);
constexpr int kTitleBarHeight = 40;
constexpr int kRailWidth = 68;

// A white card with rounded corners: every pane sits on one.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, Qt::white);
    }
};

QWidget* placeholderLeft() {
    auto* card = new Card;
    card->setFixedWidth(300);
    return card;
}

QWidget* placeholderRight() {
    auto* card = new Card;
    auto* layout = new QVBoxLayout(card);
    layout->addStretch();
    layout->addWidget(new CatMascot(116, theme::kLightTeal, card), 0, Qt::AlignCenter);
    layout->addStretch();
    return card;
}
}  // namespace

std::optional<TaskbarBadge> taskbarBadgeFor(qint64 unread) {
    if (unread < 1) return std::nullopt;
    const QString icon = unread <= 9 ? QStringLiteral("assets/icons/badge_%1.ico").arg(unread)
                                     : QStringLiteral("assets/icons/badge_more.ico");
    return TaskbarBadge{icon, QStringLiteral("有 %1 条未读消息").arg(unread)};
}

// ---- _CaptionButton ----------------------------------------------------------

_CaptionButton::_CaptionButton(IconKind icon, bool isClose, QWidget* parent)
    : QWidget(parent), _icon(icon), _isClose(isClose) {
    setFixedSize(44, kTitleBarHeight);
    setAttribute(Qt::WA_Hover);
}

void _CaptionButton::setIcon(IconKind icon) {
    _icon = icon;
    update();
}

void _CaptionButton::setAccent(bool accent) {
    _accent = accent;
    update();
}

void _CaptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_hovered) p.fillRect(rect(), _isClose ? QColor(0xE8, 0x11, 0x23) : QColor(0, 0, 0, 14));
    QColor color = kCaptionIcon;
    if (_hovered && _isClose) color = Qt::white;
    if (_accent) color = theme::kSeed;
    const QPixmap pm = ui::cachedIcon(_icon, 15, color, devicePixelRatioF());
    p.drawPixmap((width() - 15) / 2, (height() - 15) / 2, pm);
}

void _CaptionButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void _CaptionButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void _CaptionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

// ---- _TitleBar ---------------------------------------------------------------

_TitleBar::_TitleBar(WindowHost* host, QWidget* parent) : QWidget(parent), _host(host) {
    setFixedHeight(kTitleBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new AppLogo(24, this));
    row->addSpacing(8);
    auto* name = new QLabel(QStringLiteral("岚舟"), this);
    name->setObjectName(QStringLiteral("productName"));
    name->setFont(theme::font(-14, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: #1F2733;"));
    // Presses on the name drag the window like the rest of the bar.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name);
    row->addStretch(1);

    _pin = new _CaptionButton(IconKind::Pin, false, this);
    _pin->setObjectName(QStringLiteral("pinButton"));
    auto* min = new _CaptionButton(IconKind::Minus, false, this);
    min->setObjectName(QStringLiteral("minimizeButton"));
    _max = new _CaptionButton(IconKind::Maximize, false, this);
    _max->setObjectName(QStringLiteral("maximizeButton"));
    auto* close = new _CaptionButton(IconKind::Close, true, this);
    close->setObjectName(QStringLiteral("closeButton"));
    for (QWidget* b : {static_cast<QWidget*>(_pin), static_cast<QWidget*>(min),
                       static_cast<QWidget*>(_max), static_cast<QWidget*>(close)}) {
        row->addWidget(b);
    }
    connect(_pin, &_CaptionButton::clicked, this, &_TitleBar::toggleOnTop);
    connect(min, &_CaptionButton::clicked, this, [this] {
        if (_host) _host->minimize();
    });
    connect(_max, &_CaptionButton::clicked, this, &_TitleBar::toggleMaximized);
    connect(close, &_CaptionButton::clicked, this, [this] {
        if (_host) _host->close();
    });
}

void _TitleBar::toggleOnTop() {
    _onTop = !_onTop;
    _pin->setIcon(_onTop ? IconKind::PinFilled : IconKind::Pin);
    _pin->setAccent(_onTop);
    if (_host) _host->setAlwaysOnTop(_onTop);
}

void _TitleBar::toggleMaximized() {
    // The window is asked, not the flag: a double click on the bar may have
    // changed the state behind the button's back.
    if (_host && _host->isMaximized()) {
        _host->restore();
        _maximized = false;
    } else {
        if (_host) _host->maximize();
        _maximized = true;
    }
    _max->setIcon(_maximized ? IconKind::Restore : IconKind::Maximize);
}

void _TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _host) _host->startDragging();
    QWidget::mousePressEvent(event);
}

void _TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_host) return;
    if (_host->isMaximized()) {
        _host->restore();
    } else {
        _host->maximize();
    }
}

// ---- _RailIcon ---------------------------------------------------------------

_RailIcon::_RailIcon(int tab, QWidget* parent)
    : QWidget(parent), _tab(tab), _anim(new QVariantAnimation(this)) {
    setFixedSize(kRailWidth, 52);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _anim->setDuration(170);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toReal();
        update();
    });
}

void _RailIcon::setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    _anim->stop();
    if (isVisible()) {
        _anim->setStartValue(_t);
        _anim->setEndValue(selected ? 1.0 : 0.0);
        _anim->start();
    } else {
        _t = selected ? 1.0 : 0.0;
    }
    update();
}

void _RailIcon::setCount(qint64 count) {
    if (_count == count) return;
    _count = count;
    update();
}

QString _RailIcon::badgeText() const {
    return _count > 0 ? ui::countText(_count) : QString();
}

void _RailIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(width() / 2.0 - 22, height() / 2.0 - 22, 44, 44);
    QColor hover = theme::kSeed;
    hover.setAlphaF(_hovered && !_selected ? 0.07 : 0.0);
    QColor strong = theme::kSeed;
    strong.setAlphaF(0.16 * _t);
    QPainterPath path;
    path.addRoundedRect(tile, 12, 12);
    if (hover.alphaF() > 0) p.fillPath(path, hover);
    if (strong.alphaF() > 0) p.fillPath(path, strong);
    if (_t > 0) {
        QColor bar = theme::kSeed;
        bar.setAlphaF(_t);
        QPainterPath b;
        const qreal h = 22 * _t;
        b.addRoundedRect(QRectF(0, height() / 2.0 - h / 2, 3.5, h), 1.75, 1.75);
        p.fillPath(b, bar);
    }
    const QPointF iconTopLeft(width() / 2.0 - 12, height() / 2.0 - 12);
    if (_tab == 0) {
        p.save();
        p.translate(iconTopLeft);
        _CatBubblePainter(kIconColor, _selected).paint(p, 24);
        p.restore();
    } else {
        const IconKind kind = _tab == 1 ? (_selected ? IconKind::PersonFilled : IconKind::Person)
                                        : (_selected ? IconKind::GroupFilled : IconKind::Group);
        p.drawPixmap(iconTopLeft, ui::cachedIcon(kind, 24, kIconColor, devicePixelRatioF()));
    }
    if (_count > 0) {
        ui::paintCountCapsule(p, QPointF(iconTopLeft.x() + 24, iconTopLeft.y() + 2), badgeText());
    }
}

void _RailIcon::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void _RailIcon::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void _RailIcon::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

// ---- _RailMenuButton -----------------------------------------------------------

_RailMenuButton::_RailMenuButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(kRailWidth, 52);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void _RailMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
    if (_hovered) {
        QPainterPath path;
        path.addRoundedRect(tile, 12, 12);
        QColor c = theme::kSeed;
        c.setAlphaF(0.07);
        p.fillPath(path, c);
    }
    const QPointF icon(width() / 2.0 - 12, height() / 2.0 - 12);
    p.drawPixmap(icon, ui::cachedIcon(IconKind::Menu, 24, kIconColor, devicePixelRatioF()));
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kError);
    p.drawEllipse(QPointF(icon.x() + 22, icon.y() + 3), 3.5, 3.5);
}

void _RailMenuButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void _RailMenuButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void _RailMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

// ---- _SideRail -----------------------------------------------------------------

_SideRail::_SideRail(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setFixedWidth(kRailWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 12);
    column->setSpacing(6);

    // The avatar sits in a white ring.
    _avatarRing = new QWidget(this);
    _avatarRing->setObjectName(QStringLiteral("avatarRing"));
    _avatarRing->setFixedSize(46, 46);
    _avatarRing->setStyleSheet(
        QStringLiteral("#avatarRing { background: white; border-radius: 14px; }"));
    auto* ringLayout = new QVBoxLayout(_avatarRing);
    ringLayout->setContentsMargins(3, 3, 3, 3);
    column->addWidget(_avatarRing, 0, Qt::AlignHCenter);

    auto* divider = new QWidget(this);
    divider->setFixedSize(28, 1);
    divider->setStyleSheet(QStringLiteral("background: #DADDE2;"));
    column->addSpacing(6);
    column->addWidget(divider, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    for (int tab = 0; tab < 3; ++tab) {
        _icons[tab] = new _RailIcon(tab, this);
        _icons[tab]->setObjectName(QStringLiteral("railTab%1").arg(tab));
        column->addWidget(_icons[tab]);
        connect(_icons[tab], &_RailIcon::clicked, this, [this, tab] {
            _graph.notifier(railTabProvider)->set(tab);
            if (tab == 1 && onContactsTabClicked) onContactsTabClicked();
        });
    }
    column->addStretch(1);
    _menu = new _RailMenuButton(this);
    _menu->setObjectName(QStringLiteral("railMenu"));
    column->addWidget(_menu);
    connect(_menu, &_RailMenuButton::clicked, this, [this] {
        if (onOpenSettings) onOpenSettings();
    });

    rebuildAvatar();
    ui::watchSignedInUser(_graph, this, [this] { rebuildAvatar(); });
    _graph.watch(this, railTabProvider, [this] { refresh(); });
    _graph.watch(this, conversationsProvider, [this] { refresh(); });
    refresh();
}

void _SideRail::rebuildAvatar() {
    const auto user = ui::signedInUser(_graph);
    const QString name = user ? user->displayName() : QString();
    const std::optional<QString> url = user ? user->avatar : std::nullopt;
    if (_avatar && _avatar->look().name == name && _avatar->look().avatarUrl == url) return;
    delete _avatar;
    _avatar = new Avatar(_graph, name, url, 20, false, std::nullopt, _avatarRing);
    _avatar->setObjectName(QStringLiteral("railAvatar"));
    _avatarRing->layout()->addWidget(_avatar);
}

void _SideRail::refresh() {
    const int tab = qBound(0, _graph.read(railTabProvider), 2);
    for (int i = 0; i < 3; ++i) _icons[i]->setSelected(i == tab);
    const auto list = _graph.read(conversationsProvider);
    qint64 unread = 0;
    // While the list loads or after a failure the count is 0.
    if (list.isData()) {
        for (const Conversation& c : *list.value()) unread += c.unreadCount;
    }
    _icons[0]->setCount(unread);
    // Pending friend requests, once the contacts feature provides them.
    _icons[1]->setCount(0);
    _icons[2]->setCount(0);
}

// ---- _PaneRow / _MainArea -------------------------------------------------------

_PaneRow::_PaneRow(QWidget* left, QWidget* right, QWidget* parent)
    : QWidget(parent), _left(left), _right(right) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 10, 10);
    row->setSpacing(10);
    row->addWidget(left);
    row->addWidget(right, 1);
}

_MainArea::_MainArea(Graph& graph, QWidget* parent) : QStackedWidget(parent), _graph(graph) {
    _rows[0] = new _PaneRow(new ConversationListPane(graph), new ChatPane(graph), this);
    // The contacts and groups tabs get their panes with their features.
    _rows[1] = new _PaneRow(placeholderLeft(), placeholderRight(), this);
    _rows[2] = new _PaneRow(placeholderLeft(), placeholderRight(), this);
    for (auto* r : _rows) addWidget(r);
    auto apply = [this] { setCurrentIndex(qBound(0, _graph.read(railTabProvider), 2)); };
    _graph.watch(this, railTabProvider, apply);
    apply();
}

// ---- HomeShell ------------------------------------------------------------------

HomeShell::HomeShell(Graph& graph, WindowHost* host, QWidget* parent)
    : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("homeShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _titleBar = new _TitleBar(host, this);
    column->addWidget(_titleBar);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    _rail = new _SideRail(graph, this);
    _main = new _MainArea(graph, this);
    body->addWidget(_rail);
    body->addWidget(_main, 1);
    column->addLayout(body, 1);

    _graph.watch(this, conversationsProvider, [this] { onConversations(); });
    onConversations();

    // Signing out drops the account's lists and chats. A shell still
    // watching them would have the graph build them anew, signed out, before
    // the window turns to the login screen; so the shell lets go of all it
    // watches the moment the session ends (the signal comes at once, before
    // the graph hands out its notices).
    auto* session = _graph.notifier(authControllerProvider);
    connect(session, &ControllerBase::changed, this, [this, session] {
        if (!session->state().loggedIn) _graph.releaseSubscriptionsUnder(this);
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
    qint64 unread = 0;
    for (const Conversation& c : *state.value()) {
        // Every listed conversation gets its chat controller, which keeps
        // itself alive and loads its history in the background.
        _graph.notifier(chatControllerProvider(ChatKey{c.isGroup, c.targetId}));
        unread += c.unreadCount;
    }
    _updateTaskbarBadge(unread);
}

void HomeShell::_updateTaskbarBadge(qint64 unread) {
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

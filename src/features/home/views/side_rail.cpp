/*
 * Draws the narrow side rail and keeps it in step with the graph. Data flows one way: a click on a
 * tab writes the rail tab into the graph, the graph calls the watchers, and refresh() reads the
 * providers again and pushes selection, counts and the update dot down into the buttons. The
 * buttons therefore hold no truth of their own, apart from the animation value that eases a tab's
 * highlight in and out. The avatar has its own path and follows the session through
 * rebuildAvatar().
 */
#include "features/home/views/side_rail.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/graph/graph.h"
#include "features/auth/signed_in_user.h"
#include "features/conversations/conversations_controller.h"
#include "shared_ui/accessible_role.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icons.h"
#include "shared_ui/theme.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/session_providers.h"
#include "state/update_providers.h"

namespace talvek {

namespace {
constexpr int kRailWidth = 68;
}  // namespace

// ---- RailIcon ---------------------------------------------------------------

namespace {
ui::IconButton::Look railLook(qreal tile) {
    // The hover tint is the seed colour at 7% opacity, weaker than the 16% a selected tab reaches
    // in paintEvent(), so hovering does not look like selecting.
    QColor hover = theme::kSeed;
    hover.setAlphaF(0.07);
    return ui::IconButton::Look{24, theme::kText, hover, QColor(), QSizeF(tile, tile), 12};
}
}  // namespace

RailIcon::RailIcon(int tab, QWidget* parent)
    : ui::IconButton(IconKind::Person, QSize(kRailWidth, 52), railLook(44), parent),
      _tab(tab),
      _anim(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    reportAsPageTab(this);
    _anim->setDuration(170);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toReal();
        update();
    });
    // toggled fires only when the checked state really changes, so the repeated setSelected()
    // calls from refresh() do not restart a running animation.
    connect(this, &QAbstractButton::toggled, this, &RailIcon::animateTo);
}

void RailIcon::setSelected(bool selected) {
    setChecked(selected);
}

void RailIcon::animateTo(bool selected) {
    // A run still in progress has to end first, or its next value would overwrite the _t set
    // below.
    _anim->stop();
    if (isVisible()) {
        // Starting from the current _t avoids a jump when the selection turns back midway: a tab
        // at 0.4 that is deselected fades from 0.4 to 0, not from 1.
        _anim->setStartValue(_t);
        _anim->setEndValue(selected ? 1.0 : 0.0);
        _anim->start();
    } else {
        // Nobody sees a hidden rail change, so the end value is taken at once. This is also the
        // path of the first refresh() in the SideRail constructor.
        _t = selected ? 1.0 : 0.0;
    }
    update();
}

// QAbstractButton calls this on a click and would flip the checked state by default. With the
// empty body, clicked is still emitted but the check mark waits for setSelected().
void RailIcon::nextCheckState() {
    // The selected tab follows the rail tab the graph holds, not the click.
}

void RailIcon::paintIcon(QPainter& p, const QRectF& box, const QColor& color) {
    if (_tab == 0) {
        // The bubble is painted from the origin, so the painter is moved to the icon box. The
        // restore matters because paintEvent() goes on to draw the badges with the same painter.
        p.save();
        p.translate(box.topLeft());
        CatBubblePainter(color, selected()).paint(p, 24);
        p.restore();
        return;
    }
    const IconKind kind = _tab == 1 ? (selected() ? IconKind::PersonFilled : IconKind::Person)
                                    : (selected() ? IconKind::GroupFilled : IconKind::Group);
    p.drawPixmap(box.topLeft(), ui::cachedIcon(kind, 24, color, devicePixelRatioF()));
}

void RailIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // selected() flips at once while _t eases, so a tab just deselected shows its ordinary tile
    // together with the fading highlight.
    if (!selected()) paintTile(p);
    QColor strong = theme::kSeed;
    strong.setAlphaF(0.16 * _t);
    if (strong.alphaF() > 0) {
        QPainterPath path;
        path.addRoundedRect(tileRect(), 12, 12);
        p.fillPath(path, strong);
    }
    if (_t > 0) {
        QColor bar = theme::kSeed;
        bar.setAlphaF(_t);
        QPainterPath b;
        // The bar grows from the middle of the left edge. In a button 52 high, _t = 0.5 gives a
        // bar 11 high starting at 20.5, and _t = 1 gives 22 starting at 15.
        const qreal h = 22 * _t;
        b.addRoundedRect(QRectF(0, height() / 2.0 - h / 2, 3.5, h), 1.75, 1.75);
        p.fillPath(b, bar);
    }
    paintFocusRing(p);
    const QRectF box = iconBox();
    paintIcon(p, box, look().color);
    paintBadges(p, box);
}

// ---- RailMenuButton -----------------------------------------------------------

RailMenuButton::RailMenuButton(QWidget* parent)
    : ui::IconButton(IconKind::Menu, QSize(kRailWidth, 52), railLook(40), parent) {
    setCursor(Qt::PointingHandCursor);
}

void RailMenuButton::setUpdateKnown(bool known) {
    setDot(known);
    setAccessibleDescription(known ? QStringLiteral("有新版本") : QString());
}

// ---- SideRail -----------------------------------------------------------------

SideRail::SideRail(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setFixedWidth(kRailWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 12);
    column->setSpacing(6);

    // The avatar sits in a white ring.
    _avatarRing = new QWidget(this);
    _avatarRing->setObjectName(QStringLiteral("avatarRing"));
    _avatarRing->setFixedSize(46, 46);
    _avatarRing->setStyleSheet(
        QStringLiteral("#avatarRing { background: %1; border-radius: 14px; }")
            .arg(theme::css(theme::kSurface)));
    auto* ringLayout = new QVBoxLayout(_avatarRing);
    // Margins of 3 on each side of the 46 square leave 40 for the avatar and show as the ring.
    ringLayout->setContentsMargins(3, 3, 3, 3);
    column->addWidget(_avatarRing, 0, Qt::AlignHCenter);

    auto* divider = new QWidget(this);
    divider->setFixedSize(28, 1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::kRailDivider)));
    column->addSpacing(6);
    column->addWidget(divider, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    for (int tab = 0; tab < 3; ++tab) {
        _icons[tab] = new RailIcon(tab, this);
        _icons[tab]->setObjectName(QStringLiteral("railTab%1").arg(tab));
        _icons[tab]->setLabel(tab == 0   ? QStringLiteral("消息")
                              : tab == 1 ? QStringLiteral("联系人")
                                         : QStringLiteral("群聊"));
        column->addWidget(_icons[tab]);
        connect(_icons[tab], &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        // A screen reader toggles instead of clicking: turning a tab on
        // selects it; the selected tab cannot be turned off.
        connect(_icons[tab], &QAbstractButton::toggled, this, [this, tab](bool on) {
            // Comparing with the graph tells an outside toggle from one made by refresh(). When
            // refresh() moves the selection from 0 to 1, tab 0 goes off while the graph says 1 and
            // tab 1 goes on while it says 1, so neither branch runs and there is no loop.
            const bool current = _graph.read(railTabProvider) == tab;
            if (on && !current) selectTab(tab);
            if (!on && current) _icons[tab]->setSelected(true);
        });
    }
    column->addStretch(1);
    _menu = new RailMenuButton(this);
    _menu->setObjectName(QStringLiteral("railMenu"));
    _menu->setLabel(QStringLiteral("设置"));
    column->addWidget(_menu);
    connect(_menu, &QAbstractButton::clicked, this, &SideRail::settingsRequested);

    // The ring's layout, the icons and the menu button must exist by now, since rebuildAvatar()
    // and refresh() use them without a check.
    rebuildAvatar();
    _watches.push_back(_graph.watch(this, authControllerProvider, [this] { rebuildAvatar(); }));
    _watches.push_back(_graph.watch(this, railTabProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, conversationsProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, friendPendingCountProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, knownUpdateProvider, [this] { refresh(); }));
    refresh();
}

void SideRail::selectTab(int tab) {
    // The graph is written before the signal goes out, so a slot of contactsTabClicked() already
    // reads the new tab.
    _graph.notifier(railTabProvider)->set(tab);
    if (tab == 1) emit contactsTabClicked();
}

void SideRail::rebuildAvatar() {
    const auto user = signedInUser(_graph.read(authControllerProvider));
    const QString name = user ? user->displayName() : QString();
    const std::optional<QString> url = user ? user->avatar : std::nullopt;
    // The session can change without touching the name or picture. Keeping the widget then avoids
    // building the same avatar again.
    if (_avatar && _avatar->look().name == name && _avatar->look().avatarUrl == url) return;
    // Deleting the old widget also takes it out of the ring's layout, which leaves room for the
    // new one. On the first call the pointer is null and the delete does nothing.
    delete _avatar;
    _avatar = new Avatar(_graph, name, url, 20, false, std::nullopt, _avatarRing);
    _avatar->setObjectName(QStringLiteral("railAvatar"));
    _avatarRing->layout()->addWidget(_avatar);
}

void SideRail::refresh() {
    // Clamping keeps exactly one tab lit whatever number the graph holds: -1 lights tab 0 and 7
    // lights tab 2.
    const int tab = qBound(0, _graph.read(railTabProvider), 2);
    for (int i = 0; i < 3; ++i) _icons[i]->setSelected(i == tab);
    const auto list = _graph.read(conversationsProvider);
    qint64 unread = 0;
    // The count is that of the list on screen, also while it refreshes; only
    // the first load (no list yet) and a failure show none.
    if (!list.hasError()) {
        if (const auto* shown = list.valueOrNull()) unread = shown->unreadTotal();
    }
    _icons[0]->setCount(unread);
    _icons[1]->setCount(_graph.read(friendPendingCountProvider));
    _icons[2]->setCount(0);
    _menu->setUpdateKnown(newerVersionKnown(_graph.read(knownUpdateProvider)));
}

}  // namespace talvek

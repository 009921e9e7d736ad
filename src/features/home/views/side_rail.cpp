#include "features/home/views/side_rail.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/graph/graph.h"
#include "features/auth/signed_in_user.h"
#include "features/conversations/conversations_controller.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/avatar.h"
#include "shared_ui/count_capsule.h"
#include "shared_ui/icons.h"
#include "shared_ui/theme.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/session_providers.h"

namespace talvek {

namespace {
const QColor kIconColor(0x1F, 0x27, 0x33);
constexpr int kRailWidth = 68;
}  // namespace

// ---- RailIcon ---------------------------------------------------------------

RailIcon::RailIcon(int tab, QWidget* parent)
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

void RailIcon::setSelected(bool selected) {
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

void RailIcon::setCount(qint64 count) {
    if (_count == count) return;
    _count = count;
    update();
}

QString RailIcon::badgeText() const {
    return _count > 0 ? ui::countText(_count) : QString();
}

void RailIcon::paintEvent(QPaintEvent*) {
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

void RailIcon::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void RailIcon::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void RailIcon::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

// ---- RailMenuButton -----------------------------------------------------------

RailMenuButton::RailMenuButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(kRailWidth, 52);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void RailMenuButton::paintEvent(QPaintEvent*) {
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

void RailMenuButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void RailMenuButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void RailMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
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
        _icons[tab] = new RailIcon(tab, this);
        _icons[tab]->setObjectName(QStringLiteral("railTab%1").arg(tab));
        column->addWidget(_icons[tab]);
        connect(_icons[tab], &RailIcon::clicked, this, [this, tab] {
            _graph.notifier(railTabProvider)->set(tab);
            if (tab == 1) emit contactsTabClicked();
        });
    }
    column->addStretch(1);
    _menu = new RailMenuButton(this);
    _menu->setObjectName(QStringLiteral("railMenu"));
    column->addWidget(_menu);
    connect(_menu, &RailMenuButton::clicked, this, &SideRail::settingsRequested);

    rebuildAvatar();
    _graph.watch(this, authControllerProvider, [this] { rebuildAvatar(); });
    _graph.watch(this, railTabProvider, [this] { refresh(); });
    _graph.watch(this, conversationsProvider, [this] { refresh(); });
    refresh();
}

void SideRail::rebuildAvatar() {
    const auto user = signedInUser(_graph.read(authControllerProvider));
    const QString name = user ? user->displayName() : QString();
    const std::optional<QString> url = user ? user->avatar : std::nullopt;
    if (_avatar && _avatar->look().name == name && _avatar->look().avatarUrl == url) return;
    delete _avatar;
    _avatar = new Avatar(_graph, name, url, 20, false, std::nullopt, _avatarRing);
    _avatar->setObjectName(QStringLiteral("railAvatar"));
    _avatarRing->layout()->addWidget(_avatar);
}

void SideRail::refresh() {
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

}  // namespace talvek

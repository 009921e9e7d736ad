/*
 * Gives each settings section its icon and label and paints the navigation button that carries
 * them. The button's checked flag doubles as the active flag: `setActive` sets it, `isActive`
 * reads it, and a click leaves it alone and just emits `clicked`. Painting is worked out afresh
 * from four states: active, tagged, hovered and focused from the keyboard. A handler that changes
 * one of them has to bring about a repaint, or the item keeps its old look.
 */
#include "features/settings/views/settings_nav.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/config/app_config.h"
#include "shared_ui/accessible_role.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
const QString kNewVersionTag = QStringLiteral("有新版本");
}

// Without a default case, compilers that warn about unhandled enumerators can point here when a
// section is added. The return after the switch serves a value cast from outside the enum.
IconKind settingsNavIcon(SettingsNav nav) {
    switch (nav) {
        case SettingsNav::account:
            return IconKind::AccountCircle;
        case SettingsNav::notify:
            return IconKind::Bell;
        case SettingsNav::keyboard:
            return IconKind::Keyboard;
        case SettingsNav::privacy:
            return IconKind::ShieldCheck;
        case SettingsNav::general:
            return IconKind::Gear;
        case SettingsNav::update:
            return IconKind::Refresh;
        case SettingsNav::about:
            return IconKind::Info;
    }
    return IconKind::Info;
}

QString settingsNavLabel(SettingsNav nav) {
    switch (nav) {
        case SettingsNav::account:
            return QStringLiteral("账号信息");
        case SettingsNav::notify:
            return QStringLiteral("新消息通知");
        case SettingsNav::keyboard:
            return QStringLiteral("快捷键");
        case SettingsNav::privacy:
            return QStringLiteral("隐私");
        case SettingsNav::general:
            return QStringLiteral("通用");
        case SettingsNav::update:
            return QStringLiteral("版本更新");
        case SettingsNav::about:
            return QStringLiteral("关于岚舟 ") + AppConfig::version;
    }
    return {};
}

SettingsNavItem::SettingsNavItem(SettingsNav nav, QWidget* parent)
    : QAbstractButton(parent), _nav(nav) {
    // The name ends in the section's number in the enum, so `notify` gives settingsNav1;
    // reordering the enum renames the items.
    setObjectName(QStringLiteral("settingsNav%1").arg(int(nav)));
    // `setChecked` has no effect on a button that is not checkable, so `setActive` depends on
    // this.
    setCheckable(true);
    reportAsPageTab(this);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the item, while a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setText(settingsNavLabel(nav));
    setAccessibleName(settingsNavLabel(nav));
    setFixedHeight(44);
}

QSize SettingsNavItem::sizeHint() const {
    return QSize(180, 44);
}

void SettingsNavItem::setActive(bool active) {
    setChecked(active);
    update();
}

void SettingsNavItem::setTag(bool shown) {
    if (_tag == shown) return;
    _tag = shown;
    // The tag is only painted, so the description is what tells a screen reader about it; an empty
    // one takes it back.
    setAccessibleDescription(shown ? kNewVersionTag : QString());
    update();
}

// A checkable button calls this on a click to flip itself. With an empty body the click still
// emits `clicked` but the checked state stays.
void SettingsNavItem::nextCheckState() {
    // The active section is the dialog's to set.
}

void SettingsNavItem::enterEvent(QEnterEvent* e) {
    update();
    QAbstractButton::enterEvent(e);
}

void SettingsNavItem::leaveEvent(QEvent* e) {
    update();
    QAbstractButton::leaveEvent(e);
}

void SettingsNavItem::focusInEvent(QFocusEvent* event) {
    // Focus that comes another way, such as the window becoming active again, clears the flag and
    // so draws no ring.
    _keyboardFocus = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SettingsNavItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for what reaches past the tile: half of the 1.5 pixel ring, and the
    // shadow shifted down by one pixel.
    const QRectF tile = QRectF(rect()).adjusted(1.5, 2, -1.5, -2);
    const bool active = isActive();
    if (active) {
        // Raised: a white tile over a faint shadow.
        QPainterPath shadow;
        shadow.addRoundedRect(tile.translated(0, 1), 10, 10);
        p.fillPath(shadow, QColor(0, 0, 0, 14));
        QPainterPath path;
        path.addRoundedRect(tile, 10, 10);
        p.fillPath(path, theme::kSurface);
    } else if (underMouse()) {
        QPainterPath path;
        path.addRoundedRect(tile, 10, 10);
        p.fillPath(path, theme::kFieldHover);
    }
    if (hasFocus() && _keyboardFocus) {
        p.setPen(QPen(theme::kSeed, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile, 10, 10);
    }
    const int iconSize = 20;
    const QColor iconColor = active ? theme::kSeed : theme::kTextSecondary;
    p.drawPixmap(QPointF(tile.left() + 12, tile.center().y() - iconSize / 2.0),
                 ui::cachedIcon(settingsNavIcon(_nav), iconSize, iconColor, devicePixelRatioF()));

    // `right` is where the label has to end. In an item 180 wide it starts at 168.5; a tag 50 wide
    // takes 118.5 to 168.5 and moves it to 112.5. The label starts at 43.5, so it has 125 pixels
    // without the tag and 69 with it.
    qreal right = tile.right() - 10;
    if (_tag) {
        const QFont tagFont = theme::font(-10, QFont::DemiBold);
        const QFontMetricsF fm(tagFont);
        const qreal w = fm.horizontalAdvance(kNewVersionTag) + 10;
        const QRectF box(right - w, tile.center().y() - 9, w, 18);
        QPainterPath pill;
        pill.addRoundedRect(box, 9, 9);
        p.fillPath(pill, theme::kError);
        p.setFont(tagFont);
        p.setPen(theme::kOnColour);
        p.drawText(box, Qt::AlignCenter, kNewVersionTag);
        right = box.left() - 6;
    }
    const qreal textLeft = tile.left() + 12 + iconSize + 10;
    // The font is set before the text is elided, because `p.fontMetrics()` measures with the
    // painter's current font and the bold label is wider.
    p.setFont(theme::font(-14, active ? QFont::DemiBold : QFont::Normal));
    p.setPen(active ? theme::kText : theme::kTextSecondary);
    const QRectF textBox(textLeft, tile.top(), right - textLeft, tile.height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

}  // namespace talvek

/*
 * Holds small drawing helpers and widgets for the home views, along with access to the signed-in
 * user. The paint functions work on the caller's painter and restore its state before returning.
 * Spinner feeds its phase into paintRing(), and IconButton takes its pixmap from the cache behind
 * cachedIcon().
 */
#include "features/home/views/view_helpers.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/graph/graph.h"
#include "features/auth/auth_controller.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "state/session_providers.h"

namespace talvek::ui {

QPixmap cachedIcon(IconKind kind, int size, const QColor& color, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels has to be in the key, including alpha and screen density.
    // Kind 3 at size 24 in opaque black at density 2 gives "3/24/4278190080/2".
    const QString key =
        QStringLiteral("%1/%2/%3/%4").arg(int(kind)).arg(size).arg(color.rgba()).arg(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QPixmap pm = iconPixmap(kind, size, color, dpr);
    cache.insert(key, pm);
    return pm;
}

QString countText(qint64 count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void paintCountCapsule(QPainter& p, const QPointF& center, const QString& text, qreal height) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = theme::font(-1, QFont::DemiBold);
    // The pixel size follows the capsule height, so text and capsule scale together: a height of
    // 16 gives int(10.88) = 10 pixels.
    f.setPixelSize(int(height * 0.68));
    p.setFont(f);
    const qreal textWidth = p.fontMetrics().horizontalAdvance(text);
    // The width is at least the height, so short text sits in a circle. At height 16, text 6 wide
    // needs 15.6 and gets 16, while text 18 wide gets 27.6.
    const qreal width = qMax(height, textWidth + height * 0.6);
    const QRectF box(center.x() - width / 2, center.y() - height / 2, width, height);
    QPainterPath path;
    path.addRoundedRect(box, height / 2, height / 2);
    p.fillPath(path, theme::kError);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

void paintRing(QPainter& p, const QRectF& box, std::optional<qreal> progress, qreal phase,
               const QColor& color, qreal width) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A pen paints half its width on either side of the line, so the ring is drawn that much
    // further in to stay inside the box.
    const QRectF r = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    if (progress) {
        QColor track = color;
        track.setAlphaF(0.25);
        p.setPen(QPen(track, width));
        p.drawEllipse(r);
        p.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting
        // at 90 * 16 with a negative span runs clockwise from the top: progress 0.25 spans -1440,
        // a quarter turn. Values outside 0..1 are clamped.
        const int span = -int(qBound<qreal>(0, *progress, 1) * 360 * 16);
        p.drawArc(r, 90 * 16, span);
    } else {
        p.setPen(pen);
        // A three-quarter arc whose start moves clockwise with the phase: 0 starts at the top,
        // 0.25 at three o'clock.
        p.drawArc(r, int(-phase * 360 * 16) + 90 * 16, -270 * 16);
    }
    p.restore();
}

Spinner::Spinner(int size, QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setFixedSize(size, size);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The stroke is a tenth of the size but at least 2, so a spinner of 16 gets 2 and one of 40
    // gets 4.
    paintRing(p, QRectF(rect()), std::nullopt, _phase, _color, qMax(2.0, width() / 10.0));
}

void Spinner::showEvent(QShowEvent*) {
    _timer = viewClock(this).periodic(40, this, [this] {
        // Twenty-five ticks make one turn, and fmod keeps the phase below 1.
        _phase = std::fmod(_phase + 0.04, 1.0);
        update();
    });
}

void Spinner::hideEvent(QHideEvent*) {
    // No ticks are needed while hidden. The phase is kept, so the ring goes on from the same angle
    // when shown again.
    _timer.reset();
}

std::optional<User> signedInUser(Graph& graph) {
    const AuthState session = graph.read(authControllerProvider);
    // loggedIn decides, so a user still held by a session that is not logged in is not reported.
    return session.loggedIn ? session.user : std::nullopt;
}

void watchSignedInUser(Graph& graph, QObject* context, std::function<void()> changed) {
    graph.watch(context, authControllerProvider, std::move(changed));
}

bool sendWithEnter(Graph&) {
    // The local settings hold the user's choice; until they exist, Enter
    // sends (the default of that setting).
    return true;
}

void watchSendWithEnter(Graph&, QObject*, std::function<void()>) {}

IconButton::IconButton(IconKind icon, int size, int iconSize, QColor color, QWidget* parent)
    : QWidget(parent), _icon(icon), _iconSize(iconSize), _color(std::move(color)) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void IconButton::setAccent(bool accent) {
    if (accent == _accent) return;
    _accent = accent;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, QColor(0xF0, 0xF2, 0xF5));
    }
    // One offset serves both axes because the button is square: size 32 with an icon of 20 gives
    // 6.
    const int at = (width() - _iconSize) / 2;
    p.drawPixmap(
        at, at, cachedIcon(_icon, _iconSize, _accent ? theme::kSeed : _color, devicePixelRatioF()));
}

void IconButton::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go outside the button cancels the click, and an empty onClick must not be called,
    // since that would throw.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) {
        onClick();
    }
}

}  // namespace talvek::ui

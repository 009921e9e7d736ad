/*
 * Draws a person or group as a picture, an initial on a colour, a group icon or a collage of
 * members. Painting never waits: it asks for the image or member list, draws a fallback if that
 * has not arrived, and a later `changed` signal makes the widget repaint and find it. `shows` and
 * `paint` make the same choices in the same order, so a change to one belongs in the other too.
 * The painter remembers loading and failed URLs and holds one watch per group; the free functions
 * keep no state.
 */
#include "shared_ui/avatar.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>
#include <iterator>

#include "core/config/app_config.h"
#include "core/graph/graph.h"
#include "shared_ui/accessible_role.h"
#include "shared_ui/icons.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/theme.h"
#include "state/groups_providers.h"

namespace talvek {

std::optional<QString> resolveAvatarUrl(const std::optional<QString>& reference) {
    return resolveAvatarUrl(reference, AppConfig::baseUrl());
}

std::optional<QString> resolveAvatarUrl(const std::optional<QString>& reference,
                                        const QString& baseUrl) {
    if (!reference) return std::nullopt;
    QString t = reference->trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(QStringLiteral("http://")) || t.startsWith(QStringLiteral("https://")) ||
        t.startsWith(QStringLiteral("data:"))) {
        return t;
    }
    // Tested before the single slash, which would match as well and turn the host into a path
    // under the base.
    if (t.startsWith(QStringLiteral("//"))) return QStringLiteral("https:") + t;
    // With its trailing slashes gone, the base joins both kinds of path with exactly one slash:
    // `b//` with `/a.png` or with `a.png` gives `b/a.png`.
    QString base = baseUrl;
    while (base.endsWith(u'/')) base.chop(1);
    if (t.startsWith(u'/')) return base + t;
    return base + u'/' + t;
}

namespace avatar {

QString initialOf(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return QStringLiteral("?");
    // Cutting at a grapheme boundary keeps an emoji or a letter with combining marks whole, where
    // taking one UTF-16 unit could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = finder.toNextBoundary();
    const QString first = end > 0 ? t.left(end) : t.left(1);
    return first.toUpper();
}

qint64 stableHash(const QString& text) {
    // The classic 31-multiplier string hash over UTF-16 units, in 32-bit
    // arithmetic: fixed by definition, so colours never move between runs.
    quint32 h = 0;
    // Unsigned arithmetic wraps by definition where signed overflow would be undefined. "ab" gives
    // 97 * 31 + 98 = 3105.
    for (QChar c : text) h = h * 31u + c.unicode();
    // Read as signed 32 bits, then widened, so that `colorFor` can negate even the lowest value
    // without overflow.
    return qint64(qint32(h));
}

QColor colorFor(const QString& name) {
    if (name.isEmpty()) return theme::kAvatarGrey;
    const qint64 h = stableHash(name);
    // The sign is dropped before the remainder, because % of a negative number is negative in C++
    // and would index before the palette.
    return theme::kAvatarPalette[(h < 0 ? -h : h) % qint64(std::size(theme::kAvatarPalette))];
}

qreal borderRadiusFor(qreal side) {
    return 0.3 * side;
}

static QPainterPath rounded(const QRectF& box, qreal r) {
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    return path;
}

static void paintInitial(QPainter& p, const QRectF& box, const QString& name, qreal fontFactor) {
    QFont f = theme::font(-1);
    // At least 1, since QFont does not accept a pixel size of 0. A box 40 wide with factor 0.42
    // gives 16.8, rounded to 17.
    f.setPixelSize(qMax(1, int(std::round(fontFactor * box.width()))));
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(theme::kOnColour);
    p.drawText(box, Qt::AlignCenter, initialOf(name));
}

void paintFallback(QPainter& p, const QRectF& box, const QString& name) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded(box, borderRadiusFor(box.width())), colorFor(name));
    paintInitial(p, box, name, 0.42);
    p.restore();
}

void paintGroupFallback(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded(box, borderRadiusFor(box.width())), theme::kAvatarGrey);
    const qreal s = 0.55 * box.width();
    const int px = qMax(1, int(std::round(s)));
    const QPixmap icon =
        iconPixmap(IconKind::GroupFilled, px, theme::kOnColour, p.device()->devicePixelRatioF());
    p.drawPixmap(QPointF(box.center().x() - px / 2.0, box.center().y() - px / 2.0), icon);
    p.restore();
}

void paintPicture(QPainter& p, const QRectF& box, const QImage& image, qreal cornerRadius) {
    if (image.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has set; with radius 0 that clip is left as it is,
    // which the collage tiles rely on.
    if (cornerRadius > 0) p.setClipPath(rounded(box, cornerRadius), Qt::IntersectClip);
    // Cover: scale so the shorter side fills the box, centre the rest.
    const QSizeF src = image.size();
    // A 200 × 100 image in a 50 × 50 box gets scale max(0.25, 0.5) = 0.5, so a 100 × 100 part is
    // shown, starting at x = 50, y = 0.
    const qreal scale = qMax(box.width() / src.width(), box.height() / src.height());
    const QSizeF part(box.width() / scale, box.height() / scale);
    const QRectF source((src.width() - part.width()) / 2, (src.height() - part.height()) / 2,
                        part.width(), part.height());
    p.drawImage(box, image, source);
    p.restore();
}

QList<QRectF> collageTiles(int count, qreal side) {
    const int n = qBound(1, count, 9);
    const int c = n <= 1 ? 1 : (n <= 4 ? 2 : 3);
    // Rounded up: 5 members in 3 columns need (5 + 2) / 3 = 2 rows.
    const int r = (n + c - 1) / c;
    const qreal g = 0.03 * side;
    // Gaps lie between the tiles and at both edges, c + 1 in all. A side of 100 with 3 columns has
    // gaps of 3 and tiles of (100 - 12) / 3, about 29.3.
    const qreal t = (side - (c + 1) * g) / c;
    const qreal blockHeight = r * t + (r - 1) * g;
    qreal y = (side - blockHeight) / 2;
    QList<QRectF> tiles;
    for (int row = 0; row < r; ++row) {
        // The first row takes what the full rows below leave over, and is centred: 5 members stand
        // as 2 over 3, 7 as 1, 3 and 3.
        const int inRow = row == 0 ? n - c * (r - 1) : c;
        const qreal rowWidth = inRow * t + (inRow - 1) * g;
        qreal x = (side - rowWidth) / 2;
        for (int i = 0; i < inRow; ++i) {
            tiles << QRectF(x, y, t, t);
            x += t + g;
        }
        y += t + g;
    }
    return tiles;
}

}  // namespace avatar

AvatarPainter::AvatarPainter(Graph& graph, QObject* parent)
    : QObject(parent), _graph(graph), _cache(graph.read(imageCacheProvider)) {}

QImage AvatarPainter::imageFor(const QString& url) {
    // A failed URL is not tried again while this painter lives; otherwise each repaint would start
    // another load.
    if (_failed.contains(url)) return {};
    const CachedImage now = _cache->cached(url, avatar::kDecodeWidth);
    if (!now.isNull()) return now.image;
    if (_loading.contains(url)) return {};
    _loading.insert(url);
    // The callback may run inside `load` or long after this method has returned, so both values
    // are shared with it instead of captured by reference. An image that comes during the call is
    // returned directly, without a signal in the middle of a paint. A later one only emits
    // `changed`, and the next paint takes it from the cache.
    auto delivered = std::make_shared<QImage>();
    auto sync = std::make_shared<bool>(true);
    _cache->load(url, avatar::kDecodeWidth, this,
                 [this, url, delivered, sync](const CachedImage& img) {
                     _loading.remove(url);
                     if (img.isNull()) _failed.insert(url);
                     if (*sync) {
                         *delivered = img.image;
                     } else if (!img.isNull()) {
                         emit changed();
                     }
                 });
    *sync = false;
    return *delivered;
}

std::optional<QList<GroupMemberBrief>> AvatarPainter::membersOf(const QString& groupId) {
    const auto& members = groupMemberAvatarsProvider(groupId);
    // This runs on every paint, so the check keeps it to one watch per group.
    if (!_groupWatches.contains(groupId)) {
        _groupWatches.emplace(groupId, _graph.watch(this, members, [this] { emit changed(); }));
    }
    const AsyncValue<QList<GroupMemberBrief>> state = _graph.read(members);
    if (!state.isData()) return std::nullopt;
    return *state.valueOrNull();
}

AvatarPainter::Shows AvatarPainter::shows(const AvatarLook& look) {
    // A group with an id ignores its own avatar URL; one without an id can still show that
    // picture.
    if (look.isGroup && look.groupId && !look.groupId->trimmed().isEmpty()) {
        const auto members = membersOf(*look.groupId);
        return members && !members->isEmpty() ? Shows::collage : Shows::groupFallback;
    }
    const Shows fallback = look.isGroup ? Shows::groupFallback : Shows::fallback;
    const auto url = resolveAvatarUrl(look.avatarUrl);
    if (!url) return fallback;
    return imageFor(*url).isNull() ? fallback : Shows::picture;
}

void AvatarPainter::paint(QPainter& p, const QRectF& box, const AvatarLook& look) {
    if (look.isGroup && look.groupId && !look.groupId->trimmed().isEmpty()) {
        const auto members = membersOf(*look.groupId);
        if (members && !members->isEmpty()) {
            paintCollage(p, box, *members);
        } else {
            avatar::paintGroupFallback(p, box);
        }
        return;
    }
    const auto url = resolveAvatarUrl(look.avatarUrl);
    const QImage image = url ? imageFor(*url) : QImage();
    if (!image.isNull()) {
        avatar::paintPicture(p, box, image, avatar::borderRadiusFor(box.width()));
    } else if (look.isGroup) {
        avatar::paintGroupFallback(p, box);
    } else {
        avatar::paintFallback(p, box, look.name);
    }
}

void AvatarPainter::paintCollage(QPainter& p, const QRectF& box,
                                 const QList<GroupMemberBrief>& members) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = box.width();
    QPainterPath clip = avatar::rounded(box, avatar::borderRadiusFor(side));
    // One rounded clip serves the whole collage, so the tiles are drawn with square corners.
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(box, theme::kAvatarCollage);
    const QList<QRectF> tiles = avatar::collageTiles(int(members.size()), side);
    // There are at most 9 tiles, so members from the tenth on are not drawn.
    for (int i = 0; i < tiles.size() && i < members.size(); ++i) {
        const QRectF tile = tiles[i].translated(box.topLeft());
        const GroupMemberBrief& m = members[i];
        const auto url = resolveAvatarUrl(m.avatar);
        const QImage image = url ? imageFor(*url) : QImage();
        if (!image.isNull()) {
            avatar::paintPicture(p, tile, image, 0);
        } else {
            p.fillRect(tile, avatar::colorFor(m.name));
            avatar::paintInitial(p, tile, m.name, 0.44);
        }
    }
    p.restore();
}

Avatar::Avatar(Graph& graph, const QString& name, const std::optional<QString>& avatarUrl,
               qreal radius, bool isGroup, const std::optional<QString>& groupId, QWidget* parent)
    : QWidget(parent),
      _look{name, avatarUrl, isGroup, groupId},
      _radius(radius),
      _painter(new AvatarPainter(graph, this)) {
    // Widget sizes are whole numbers: radius 18.3 gives 37, while painting keeps the exact 36.6.
    const int side = int(std::ceil(2 * radius));
    setFixedSize(side, side);
    connect(_painter, &AvatarPainter::changed, this, qOverload<>(&QWidget::update));
}

void Avatar::makeButton(const QString& name) {
    _button = true;
    // The role first: naming it already makes Qt look up (and keep) what a
    // screen reader sees of it.
    reportAsButton(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name);
}

void Avatar::click() {
    emit clicked();
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _painter->paint(p, QRectF(0, 0, 2 * _radius, 2 * _radius), _look);
    // Both tests are needed: the flag tells how focus came and stays set after it has left.
    if (_keyboardFocus && hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::kSeed, 2));
        p.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 2-wide pen inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void Avatar::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Ignoring auto-repeat makes a held key count as one press. Until `makeButton` is called, keys
    // go to the base class.
    if (_button && !event->isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Avatar::focusInEvent(QFocusEvent* event) {
    // A ring where Tab went, as on the other buttons.
    _keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void Avatar::focusOutEvent(QFocusEvent* event) {
    // Repaints without the ring.
    update();
    QWidget::focusOutEvent(event);
}

void Avatar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the bounds cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace talvek

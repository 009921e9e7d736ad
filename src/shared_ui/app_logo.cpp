/*
 * Paints the logo, a one-colour cat silhouette and a vector cat-head bubble, each into a fixed
 * square widget. The two bitmap widgets decode and scale their resource again on every paint, at
 * the current device pixel ratio, and draw the result centred. The bubble needs no bitmap: its
 * outline is built in a 24-unit square and scaled by the painter.
 */
#include "shared_ui/app_logo.h"

#include <QPainter>
#include <QtMath>

#include "shared_ui/bundled_image.h"

namespace talvek {

namespace {

QImage loadScaled(const QString& resource, qreal size, qreal dpr) {
    const QImage source = bundledPng(resource);
    if (source.isNull()) return {};
    // Scaling works in device pixels: size 40 at ratio 1.5 fits a 60-pixel box, and the ratio set
    // afterwards makes it draw 40 units wide again. The floor of 1 keeps a tiny size from asking
    // for an empty image.
    const int px = qMax(1, qRound(size * dpr));
    QImage scaled = source.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

void drawCentred(QWidget* w, const QImage& img) {
    if (img.isNull()) return;
    QPainter p(w);
    // The image size counts device pixels while the widget counts logical ones, so it is divided
    // before centring.
    const QSizeF logical = QSizeF(img.size()) / img.devicePixelRatio();
    const QPointF at((w->width() - logical.width()) / 2, (w->height() - logical.height()) / 2);
    p.drawImage(at, img);
}

}  // namespace

AppLogo::AppLogo(qreal size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(qCeil(size), qCeil(size));
}

void AppLogo::paintEvent(QPaintEvent*) {
    drawCentred(this, loadScaled(QStringLiteral(":/assets/images/app_icon.png"), _size,
                                 devicePixelRatioF()));
}

CatMascot::CatMascot(qreal size, QColor color, QWidget* parent)
    : QWidget(parent), _size(size), _color(color) {
    setFixedSize(qCeil(size), qCeil(size));
}

QImage CatMascot::render(qreal size, const QColor& color, qreal dpr) {
    QImage img = loadScaled(QStringLiteral(":/assets/images/cat.png"), size, dpr)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A missing picture stays null through the conversion, and no painter can be opened on a null
    // image.
    if (img.isNull()) return img;
    // Keep the picture's opacity, replace every colour.
    QPainter p(&img);
    // SourceIn multiplies the fill by the alpha already there, hence the conversion above to a
    // format with an alpha channel.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), img.size()), color);
    return img;
}

void CatMascot::paintEvent(QPaintEvent*) {
    drawCentred(this, render(_size, _color, devicePixelRatioF()));
}

CatBubbleIcon::CatBubbleIcon(qreal size, QColor color, bool filled, QWidget* parent)
    : QWidget(parent), _size(size), _color(color), _filled(filled) {
    setFixedSize(qCeil(size), qCeil(size));
}

void CatBubbleIcon::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    update();
}

void CatBubbleIcon::setFilled(bool filled) {
    if (filled == _filled) return;
    _filled = filled;
    update();
}

void CatBubbleIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    CatBubblePainter(_color, _filled).paint(p, _size);
}

QPointF CatBubblePainter::onOval(qreal degrees) {
    const qreal a = qDegreesToRadians(degrees);
    return {12 + 8.9 * qCos(a), 12.6 + 6.3 * qSin(a)};
}

QPainterPath CatBubblePainter::buildPath() {
    const QRectF oval(12 - 8.9, 12.6 - 6.3, 2 * 8.9, 2 * 6.3);
    // QPainterPath measures angles counter-clockwise with y up; the design
    // measures them clockwise with y down, so every angle changes sign.
    auto arc = [&](QPainterPath& path, qreal from, qreal sweep) {
        path.arcTo(oval, -from, -sweep);
    };
    QPainterPath path;
    // The outline runs clockwise on screen: 326 + 154 = 480, which is 120 after a full turn.
    // Straight lines then go out to the tail tip and back at 142, and to each ear tip.
    path.moveTo(onOval(326));
    arc(path, 326, 154);  // to 120
    path.lineTo(3.7, 20.1);
    path.lineTo(onOval(142));
    arc(path, 142, 72);  // to 214
    path.lineTo(6.9, 3.2);
    path.lineTo(onOval(254));
    arc(path, 254, 32);  // to 286
    path.lineTo(17.1, 3.2);
    // Closing draws the second ear's last edge, back to the start at 326.
    path.closeSubpath();
    return path;
}

void CatBubblePainter::paint(QPainter& painter, qreal size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen scales too: at size 48 the 1.8 stroke is 3.6 wide.
    painter.scale(size / 24.0, size / 24.0);
    const QPainterPath path = buildPath();
    if (_filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
    } else {
        QPen pen(_color, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(path);
    painter.restore();
}

}  // namespace talvek

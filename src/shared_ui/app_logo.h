#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace talvek {

// The application logo, scaled to fit a square of `size` without cropping.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(qreal size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _size;
};

// The cat picture as a flat silhouette in one colour (the picture is only a
// mask), scaled to fit a square of `size`.
class CatMascot : public QWidget {
    Q_OBJECT
public:
    CatMascot(qreal size, QColor color, QWidget* parent = nullptr);
    // The silhouette as an image (also what the widget paints).
    static QImage render(qreal size, const QColor& color, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _size;
    QColor _color;
};

// The chats icon of the side rail: a speech bubble shaped like a cat's head.
class CatBubbleIcon : public QWidget {
    Q_OBJECT
public:
    CatBubbleIcon(qreal size, QColor color, bool filled, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setFilled(bool filled);
    bool filled() const { return _filled; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _size;
    QColor _color;
    bool _filled;
};

// Draws the cat bubble outline into a box of `size` at the painter's origin.
class CatBubblePainter {
public:
    CatBubblePainter(QColor color, bool filled) : _color(color), _filled(filled) {}
    void paint(QPainter& painter, qreal size) const;
    // The outline in the 24 × 24 design square.
    static QPainterPath buildPath();
    // The point of the head ellipse at `degrees` (clockwise from +x, y down).
    static QPointF onOval(qreal degrees);
    static constexpr qreal kStrokeWidth = 1.8;

private:
    QColor _color;
    bool _filled;
};

}  // namespace talvek

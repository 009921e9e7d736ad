#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

#include <optional>

#include "shared_ui/icons.h"

namespace talvek::ui {

// One clickable icon: a QAbstractButton that only paints. Clicks, the checked
// state, keyboard activation and what a screen reader sees are Qt's; the
// button draws the icon, the tint under the mouse or while pressed, the
// accent, a focus ring while it has the keyboard focus, and an optional red
// count capsule or dot. It takes the keyboard focus from Tab only, so a click
// leaves the focus where the user was typing.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        int iconSize = 24;
        QColor color;           // the icon
        QColor hoverFill;       // the tile under the mouse or while pressed
        QColor hoverIconColor;  // the icon under the mouse; invalid: `color`
        QSizeF tile;            // the tile's size, centred; empty: the whole button
        qreal radius = 0;       // the tile's corners
    };

    // A square with a rounded grey tile under the mouse (the chat header's
    // menu button, the input bar's tools).
    IconButton(IconKind icon, int size, int iconSize, QColor color, QWidget* parent = nullptr);
    IconButton(IconKind icon, QSize size, Look look, QWidget* parent = nullptr);

    // The caption buttons of a title bar (44 × 40; close turns red).
    static Look captionLook(bool isClose);

    IconKind iconKind() const;
    void setIconKind(IconKind icon);
    // The icon drawn while checked.
    void setCheckedIconKind(IconKind icon);
    // Draws the icon in the accent teal instead of its own colour.
    void setAccent(bool accent);
    bool accent() const { return _accent; }
    // The tooltip, which is also the name a screen reader reads.
    void setLabel(const QString& label);
    // A red capsule with the count (none below 1) at the icon's corner.
    void setCount(qint64 count);
    qint64 count() const { return _count; }
    // What the capsule reads; empty when none is shown.
    QString badgeText() const;
    // A small red dot at the icon's corner.
    void setDot(bool dot);
    bool dot() const { return _dot; }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    // Draws the icon into `box` (subclasses with their own drawing override it).
    virtual void paintIcon(QPainter& p, const QRectF& box, const QColor& color);
    // The tile, the focus ring, and the badges around `iconBox`.
    void paintTile(QPainter& p, qreal strength = 1.0);
    void paintFocusRing(QPainter& p);
    void paintBadges(QPainter& p, const QRectF& iconBox);
    QRectF iconBox() const;
    QRectF tileRect() const;
    bool highlighted() const { return underMouse() || isDown(); }
    const Look& look() const { return _look; }

private:
    IconKind _icon;
    std::optional<IconKind> _checkedIcon;
    Look _look;
    bool _accent = false;
    bool _dot = false;
    bool _keyboardFocus = false;
    qint64 _count = 0;
};

}  // namespace talvek::ui

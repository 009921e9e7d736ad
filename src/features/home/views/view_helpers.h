#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/async/clock.h"
#include "data/models/user.h"
#include "shared_ui/icons.h"

class QPainter;

namespace talvek {

class Graph;

namespace ui {

// A line icon rendered once per kind, size, colour and density (list
// delegates paint many of them per frame).
QPixmap cachedIcon(IconKind kind, int size, const QColor& color, qreal dpr);

// The text of a count badge: the number, or "99+" from 100 on.
QString countText(qint64 count);
// A red capsule with the count in white, centred on `center`.
void paintCountCapsule(QPainter& p, const QPointF& center, const QString& text, qreal height = 16);

// A progress ring: determinate when `progress` is in 0..1, otherwise a
// spinning arc at `phase` (0..1 of a turn).
void paintRing(QPainter& p, const QRectF& box, std::optional<qreal> progress, qreal phase,
               const QColor& color, qreal width);

// A small spinning ring that turns while it is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QColor color = QColor(0x0E, 0x83, 0x77), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor _color;
    qreal _phase = 0;
    Timer _timer;
};

// A square icon button with a rounded grey tint under the mouse (the chat
// header's menu button, the input bar's tools). Clicks on release inside.
class IconButton : public QWidget {
    Q_OBJECT
public:
    IconButton(IconKind icon, int size, int iconSize, QColor color, QWidget* parent = nullptr);
    // Draws the icon in the accent teal instead of its own colour.
    void setAccent(bool accent);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    IconKind _icon;
    int _iconSize;
    QColor _color;
    bool _accent = false;
};

// The signed-in user as the session holds it; none while nobody is signed
// in.
std::optional<User> signedInUser(Graph& graph);
// Calls `changed` whenever the signed-in user may have changed.
void watchSignedInUser(Graph& graph, QObject* context, std::function<void()> changed);

// Whether Enter sends (true) or Ctrl+Enter sends (false), as the user chose.
bool sendWithEnter(Graph& graph);
void watchSendWithEnter(Graph& graph, QObject* context, std::function<void()> changed);

}  // namespace ui
}  // namespace talvek

#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <optional>

#include "core/async/clock.h"
#include "shared_ui/theme.h"

class QPainter;

namespace talvek::ui {

// A progress ring: determinate when `progress` is in 0..1, otherwise a
// spinning arc at `phase` (0..1 of a turn).
void paintRing(QPainter& p, const QRectF& box, std::optional<qreal> progress, qreal phase,
               const QColor& color, qreal width);

// A small spinning ring that turns while it is shown (on the view clock).
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QColor color = theme::kSeed, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor _color;
    qreal _phase = 0;
    Timer _timer;
};

}  // namespace talvek::ui

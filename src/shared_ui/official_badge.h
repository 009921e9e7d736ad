#pragma once

#include <QPointF>
#include <QSize>
#include <QWidget>

class QPainter;

namespace talvek {

// The "官方" tag placed after the name of the official account: a verified
// mark and the word on a faint teal capsule. The widget includes the 6-pixel
// gap that separates it from the name before it.
class OfficialBadge : public QWidget {
    Q_OBJECT
public:
    explicit OfficialBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The capsule alone (without the leading gap), for list delegates.
    static QSize capsuleSize();
    static void paint(QPainter& p, const QPointF& topLeft);
    static constexpr int kGap = 6;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace talvek

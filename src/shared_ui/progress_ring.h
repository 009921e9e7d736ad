#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace talvek {

// An indeterminate progress ring that turns while spinning and hides
// otherwise (the login button's busy mark).
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    ProgressRing(int size, QColor color, QWidget* parent = nullptr);
    void setSpinning(bool on);
    bool spinning() const { return _spin.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _color;
    QVariantAnimation _spin;
};

}  // namespace talvek

#pragma once

#include <QAbstractButton>

namespace talvek {

// An on/off switch: a rounded track, teal when on, with a white knob. It is
// a checkable button, so a screen reader announces it as a check box. A
// disabled switch keeps showing its value, faded.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace talvek

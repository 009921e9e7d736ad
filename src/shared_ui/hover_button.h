#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

#include "shared_ui/icons.h"

namespace talvek {

// A caption button of the frameless window: a 44 × 40 area with a 15-pixel
// icon, tinted with its hover colour while the mouse is over it.
class _HoverButton : public QWidget {
    Q_OBJECT
public:
    _HoverButton(IconKind icon, QColor hoverColor, bool whiteIconOnHover,
                 QWidget* parent = nullptr);
    void setIcon(IconKind icon);
    bool hovered() const { return _hovered; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    IconKind _icon;
    QColor _hoverColor;
    bool _whiteIconOnHover;
    bool _hovered = false;
};

}  // namespace talvek

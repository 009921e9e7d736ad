#pragma once

#include <QWidget>

namespace talvek {

// The program's one top-level window: frameless (the screens draw their own
// title bars), titled "岚舟", sized for the signed-in layout until the root
// knows better.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);

    // Installs the one child that fills the window.
    void setContent(QWidget* content);
    // Resizes and centres on the screen the window is on.
    void resizeCentred(QSize size);

protected:
    // A frameless window has no border to drag: the outer few pixels of
    // whatever child lies there start a system resize while resizable.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& globalPos) const;
    bool _cursorOverridden = false;
};

}  // namespace talvek

/*
 * Gives a frameless window its own resize edges. A filter on the whole application watches mouse
 * moves and presses over this window's widgets, edgesAt() turns the pointer position into edges,
 * and the filter then changes the cursor or starts a system resize. _cursorOverridden carries the
 * cursor state between moves.
 */
#include "app/app_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace talvek {

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("岚舟"));
    setMinimumSize(900, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resizeCentred(QSize(1180, 760));
    // The content reaches the window's edge, so mouse events there go to the children. A filter on
    // the application sees them too, even moves over widgets without mouse tracking.
    qApp->installEventFilter(this);
}

Qt::Edges AppWindow::edgesAt(const QPoint& globalPos) const {
    constexpr int kGrip = 5;
    const bool resizable =
        property("talvekResizable").toBool() || !property("talvekResizable").isValid();
    // An unset talvekResizable counts as resizable. A maximized or fixed-size window has no edges
    // to grip.
    if (!resizable || isMaximized() || minimumSize() == maximumSize()) return {};
    const QPoint p = mapFromGlobal(globalPos);
    Qt::Edges edges;
    // At a width of 1180, x 0 to 4 is the left edge and 1175 to 1179 the right; a corner yields
    // two edges.
    if (p.x() >= 0 && p.x() < kGrip) edges |= Qt::LeftEdge;
    if (p.x() < width() && p.x() >= width() - kGrip) edges |= Qt::RightEdge;
    if (p.y() >= 0 && p.y() < kGrip) edges |= Qt::TopEdge;
    if (p.y() < height() && p.y() >= height() - kGrip) edges |= Qt::BottomEdge;
    return edges;
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::Edges edges = edgesAt(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
            shape = Qt::SizeFDiagCursor;
        } else if (edges == (Qt::RightEdge | Qt::TopEdge) ||
                   edges == (Qt::LeftEdge | Qt::BottomEdge)) {
            shape = Qt::SizeBDiagCursor;
        } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
            shape = Qt::SizeHorCursor;
        } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
            shape = Qt::SizeVerCursor;
        }
        // Override cursors form a stack: one is pushed on reaching an edge, changed in place along
        // it and popped on leaving. A push on every move would outlast the single restore.
        if (edges && !_cursorOverridden) {
            QGuiApplication::setOverrideCursor(shape);
            _cursorOverridden = true;
        } else if (edges) {
            QGuiApplication::changeOverrideCursor(shape);
        } else if (_cursorOverridden) {
            QGuiApplication::restoreOverrideCursor();
            _cursorOverridden = false;
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && edges && mouse->button() == Qt::LeftButton &&
        windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return true;
    }
    return false;
}

void AppWindow::setContent(QWidget* content) {
    // The old content is deleted at once, so this must not be called from one of its handlers or
    // with the widget already installed.
    while (auto* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout()->addWidget(content);
}

void AppWindow::resizeCentred(QSize size) {
    resize(size);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

}  // namespace talvek

#include "app/app_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace talvek {

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("岚舟"));
    setMinimumSize(900, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resizeCentred(QSize(1180, 760));
}

void AppWindow::setContent(QWidget* content) {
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

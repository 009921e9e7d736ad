// The yardstick for start-up: the least a Qt Widgets program does to show one
// window with Chinese text. It prints when its window first paints, in the
// same form as the client's start-up trace, so scripts/bench can time both
// from exec the same way. It quits after that paint unless told to stay.
//
// Run: build/bin/minimal_window [--stay]

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

qint64 wallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(bool stay) : _stay(stay) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            std::fprintf(stderr, "first paint epoch_us=%lld\n",
                         static_cast<long long>(wallMicros()));
            if (!_stay) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool _stay;
};

}  // namespace

int main(int argc, char* argv[]) {
    const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("岚舟"));
    window.resize(360, 500);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("欢迎使用，请登录你的账号")));
    FirstPaint watcher(stay);
    window.installEventFilter(&watcher);
    window.show();
    return app.exec();
}

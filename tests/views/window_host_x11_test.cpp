// The real window host and the title bar on a real X server (run under
// xvfb-run; scripts/test does). Without a display the test reports itself
// skipped to CTest, never passed.

#include <QtTest>

#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>

#include "app/app_window.h"
#include "platform/qt/widget_window_host.h"
#include "shared_ui/theme.h"
#include "shared_ui/title_bar.h"
#include "support/suite_skip.h"

using namespace talvek;

namespace {

constexpr int kNoDisplay = 77;  // CTest's SKIP_RETURN_CODE for this test

// Each test builds its own fixture, so no window state carries over. The host takes the window's
// address, so window is declared first and, as members die in reverse order, outlives it. bar is a
// plain pointer to a child of content, which Qt's parent ownership deletes.
struct RealWindow {
    AppWindow window;
    WidgetWindowHost host{&window};
    TitleBar* bar;

    RealWindow() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        bar = new TitleBar(&host, TitleBar::Kind::full, content);
        column->addWidget(bar);
        column->addStretch(1);
        window.setContent(content);
        window.resize(900, 600);
        window.show();
    }
};

}  // namespace

class WindowHostX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A -platform argument overrides the variable set in main. A failure here stops QtTest
        // from running the test functions.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        initAssets();
    }

    void doubleClickOnTheBarMaximisesAndRestores() {
        RealWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // In the bar's own coordinates; with zero margins the bar spans the content's width, so
        // the point is well left of the right edge.
        const QPoint empty(300, 20);
        QTest::mouseDClick(w.bar, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(w.window.isMaximized());
        QVERIFY(w.host.isMaximized());
        QCOMPARE(w.bar->maximizeButton()->iconKind(), IconKind::Restore);
        // Outlasts the double-click interval so the next press starts a new sequence: 400 ms would
        // give a 450 ms wait.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseDClick(w.bar, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(!w.window.isMaximized());
        QCOMPARE(w.bar->maximizeButton()->iconKind(), IconKind::Maximize);
    }

    void hostReportsFocusMinimiseAndRestore() {
        RealWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The spies attach after exposure, so signals already delivered during the first show are
        // not counted.
        QSignalSpy focused(&w.host, &WindowHost::focused);
        QSignalSpy minimized(&w.host, &WindowHost::minimized);
        QSignalSpy restored(&w.host, &WindowHost::restored);
        QSignalSpy maximizedChanged(&w.host, &WindowHost::maximizedChanged);

        w.host.focus();
        QTRY_VERIFY(w.window.isActiveWindow());
        QTRY_VERIFY(focused.count() >= 1);

        w.host.minimize();
        // Window state changes arrive asynchronously from X, so QTRY keeps the event loop running
        // until the count matches or times out.
        QTRY_COMPARE(minimized.count(), 1);
        QVERIFY(w.window.isMinimized());
        w.host.show();
        QTRY_COMPARE(restored.count(), 1);
        QVERIFY(!w.window.isMinimized());

        w.host.maximize();
        QTRY_COMPARE(maximizedChanged.count(), 1);
        QCOMPARE(maximizedChanged.first().first().toBool(), true);
        w.host.restore();
        QTRY_COMPARE(maximizedChanged.count(), 2);
        QCOMPARE(maximizedChanged.last().first().toBool(), false);

        // A window that may not change size ignores maximise.
        w.host.setResizable(false);
        w.host.maximize();
        // Nothing signals an ignored request, so a fixed wait gives a wrong maximise time to show
        // up.
        QTest::qWait(50);
        QVERIFY(!w.window.isMaximized());
    }
};

int main(int argc, char** argv) {
    // Checked before QApplication exists, because Qt aborts the process when xcb cannot connect.
    // An empty DISPLAY counts as unset.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "window_host_x11_test needs an X server (run it under xvfb-run)\n");
        return talvek::test::skipsAllowed() ? kNoDisplay : 1;
    }
    // The QApplication constructor picks the platform plugin, so this must come first.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    WindowHostX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_host_x11_test.moc"

/*
 * Checks the two ways a toast goes away, by a click outside its card and by the end of its time.
 * Each test ties a ManualClock to the window before showing the toast, so its time passes only
 * through advance().
 */
#include <QtTest>

#include "core/async/manual_clock.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"

#include "quiet_offscreen.h"

using namespace talvek;

class ToastTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    void aClickOnTheBarrierClosesButOneOnTheCardDoesNot() {
        ManualClock clock;
        QWidget window;
        setViewClock(&window, &clock);
        window.resize(600, 400);
        window.show();
        QPointer<Toast> toast = showAppToast(&window, QStringLiteral("验证码已发送"), 2000);
        QVERIFY(toast);
        auto* card = toast->findChild<QWidget*>(QStringLiteral("toastCard"));
        QVERIFY(card);
        // The card and the text on it.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(toast->findChild<QWidget*>(QStringLiteral("toastMessage")),
                          Qt::LeftButton);
        QVERIFY(toast->isVisible());
        // The dimmed barrier around it.
        QTest::mouseClick(toast, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!toast->isVisible());
        // Delivers the pending deletion by hand, as no event loop runs between these lines; the
        // QPointer turns null only once the toast is really destroyed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!toast);
    }

    void aToastClosesAfterItsTime() {
        ManualClock clock;
        QWidget window;
        setViewClock(&window, &clock);
        window.resize(600, 400);
        window.show();
        QPointer<Toast> toast = showAppToast(&window, QStringLiteral("x"), 400);
        // At 399 of 400 the toast still stands; one more step reaches the limit exactly, and that
        // already closes it.
        clock.advance(399);
        QVERIFY(toast->isVisible());
        clock.advance(1);
        QVERIFY(!toast->isVisible());
    }
};

QTEST_MAIN(ToastTest)
#include "toast_test.moc"

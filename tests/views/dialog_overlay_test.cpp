#include <QtTest>

#include <QPointer>

#include <optional>

#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/theme.h"

#include "quiet_offscreen.h"

using namespace talvek;

namespace {

QCoro::Task<> ask(QWidget* context, std::optional<bool>* answer) {
    // Built before the wait: g++ 12 miscompiles temporaries inside co_await.
    const QString title = QStringLiteral("删除该聊天");
    const QString text = QStringLiteral("确定？");
    const QString confirm = QStringLiteral("删除");
    *answer = co_await confirmDialog(context, title, text, confirm, true);
}

}  // namespace

class DialogOverlayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    // Whoever waits for an answer is never left waiting: a dialog whose
    // view or window goes answers "dismissed" (and a view that went
    // touches nothing on that answer).
    void aDialogLeftOpenIsAnsweredWhenItsOwnersGo_data() {
        QTest::addColumn<bool>("windowAsks");
        QTest::addColumn<bool>("windowGoes");
        QTest::newRow("a view asks and goes") << false << false;
        QTest::newRow("a view asks, its window goes") << false << true;
        QTest::newRow("the window asks and goes") << true << true;
    }
    void aDialogLeftOpenIsAnsweredWhenItsOwnersGo() {
        QFETCH(bool, windowAsks);
        QFETCH(bool, windowGoes);
        auto* window = new QWidget;
        window->resize(600, 400);
        auto* view = new QWidget(window);
        window->show();
        std::optional<bool> answer;
        detach(ask(windowAsks ? window : view, &answer), lcUi);
        QPointer<DialogOverlay> dialog = openDialog(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!answer);

        delete (windowGoes ? window : view);
        QCOMPARE(answer, std::optional<bool>(false));
        if (!windowGoes) {
            QVERIFY(!dialog->isVisible());  // not left over the next screen
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!dialog);
            delete window;
        }
    }

    void anAnsweredDialogAnswersOnce() {
        QWidget window;
        window.resize(600, 400);
        auto* view = new QWidget(&window);
        window.show();
        std::optional<bool> answer;
        detach(ask(view, &answer), lcUi);
        openDialog(view)->done(1);
        QCOMPARE(answer, std::optional<bool>(true));
        delete view;  // the dialog is already on its way out
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(answer, std::optional<bool>(true));
    }
};

QTEST_MAIN(DialogOverlayTest)
#include "dialog_overlay_test.moc"

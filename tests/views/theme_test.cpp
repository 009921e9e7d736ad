// The theme's look of Qt's own controls: thin scroll bars without arrow
// buttons, and drop-down lists that open as the theme's white card.

#include <QtTest>

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "features/settings/views/settings_sections.h"
#include "shared_ui/theme.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// A scroll bar that lets the test ask its style where its parts are.
class ProbedScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QRect part(QStyle::SubControl control) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    }
};

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        quietOffscreen();
        applyTheme(*qApp);
    }

    void scrollBarsAreThinWithoutArrowButtons_data() {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::newRow("vertical") << Qt::Vertical;
        QTest::newRow("horizontal") << Qt::Horizontal;
    }
    void scrollBarsAreThinWithoutArrowButtons() {
        QFETCH(Qt::Orientation, orientation);
        ProbedScrollBar bar(orientation);
        bar.setRange(0, 1000);
        bar.setPageStep(100);
        const QSize hint = bar.sizeHint();
        const int thickness = orientation == Qt::Vertical ? hint.width() : hint.height();
        QVERIFY2(thickness <= 8, qPrintable(QString::number(thickness)));
        bar.resize(orientation == Qt::Vertical ? QSize(thickness, 300) : QSize(300, thickness));
        bar.show();
        QVERIFY(bar.part(QStyle::SC_ScrollBarAddLine).isEmpty());
        QVERIFY(bar.part(QStyle::SC_ScrollBarSubLine).isEmpty());
        // The handle travels (nearly) the whole length.
        const QRect groove = bar.part(QStyle::SC_ScrollBarGroove);
        const int length = orientation == Qt::Vertical ? groove.height() : groove.width();
        QVERIFY2(length >= 300 - 8, qPrintable(QString::number(length)));
    }

    // The settings' send-key list opens below its box, not over it, with
    // rows of the theme's height.
    void theSendKeyListOpensBelowItsBox() {
        ViewFixture f;
        QWidget window;
        window.resize(600, 400);
        ShortcutSection section(*f.graph, &window);
        section.setGeometry(0, 0, 600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QComboBox* box = section.sendKeyBox();
        box->showPopup();
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const int boxBottom = box->mapToGlobal(QPoint(0, box->height())).y();
        QVERIFY2(popup->geometry().top() >= boxBottom - 1,
                 qPrintable(QStringLiteral("%1 %2").arg(popup->geometry().top()).arg(boxBottom)));
        for (int row = 0; row < box->count(); ++row) {
            QVERIFY(box->view()->visualRect(box->model()->index(row, 0)).height() >= 30);
        }
        box->hidePopup();
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"

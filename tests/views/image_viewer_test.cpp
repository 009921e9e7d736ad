// The full-window picture viewer over a window: where its picture comes
// from, what it shows while loading or after a failure, and what its
// buttons, menu, keys and clicks do.

#include <QtTest>

#include <QBuffer>
#include <QLabel>

#include "app/chat_pane.h"
#include "features/chat/views/chat_view.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_viewer.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/progress_ring.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/home_providers.h"
#include "support/scripted_http_server.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// QImage leaves new pixels uninitialised, so the fill is what gives the picture a defined content.
QImage solid(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 160, 140));
    return image;
}

QByteArray png(QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    solid(size).save(&buffer, "PNG");
    return bytes;
}

// Stands in for the file dialogs, so no test waits for a user. Picking files gives an empty list;
// asking for a save name returns whatever the test put in `answer`.
class SavePicker final : public FilePicker {
public:
    // Left empty, it plays a save dialog that the user cancelled.
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<QList<PickedFile>> pick(Kind, QWidget*) override { co_return QList<PickedFile>{}; }
    QCoro::Task<std::optional<QString>> saveFileName(QString, QString, QWidget*) override {
        ++asked;
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

// Takes the place of the system clipboard and keeps no picture, only the number of attempts.
class RecordingClipboard final : public ImageClipboard {
public:
    int copies = 0;
    bool accept = true;
    bool copyImage(const QByteArray&) override {
        // Counted before the answer, so a refused copy is an attempt too: the "copy refused" row
        // expects 1.
        ++copies;
        return accept;
    }
};

// Only visible toasts are listed, and errors get a prefix, so one string comparison checks both
// the text and the kind of toast.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible())
            out << (t->isError() ? QStringLiteral("error: ") : QString()) + t->message();
    }
    return out;
}

// A window in virtual time with a scripted picture server; the image cache
// has no disk, so whatever the viewer shows comes from memory or the server.
struct Screen {
    // The order of the members matters. The picker and the clipboard must exist before the fixture
    // that takes them as overrides. The window comes last and so is destroyed first, taking its
    // child viewers with it while the graph, the cache and the server are still alive.
    ScriptedHttpServer server;
    std::shared_ptr<SavePicker> picker = std::make_shared<SavePicker>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    ViewFixture f{{ChatKey{false, "peer"}},
                  {},
                  {filePickerProvider.overrideWithValue(picker),
                   imageClipboardProvider.overrideWithValue(clipboard)}};
    QWidget window;

    Screen() {
        // The clock is set before a viewer can be opened in the window. The window must also be
        // shown, since isVisible() is false for children of a hidden window, and its 800 by 600
        // size is what the geometry checks count on.
        setViewClock(&window, &f.clock);
        window.resize(800, 600);
        window.show();
    }
    QString url(const QString& name) const { return server.baseUrl() + "/uploads/" + name; }
    ImageViewer* open(const QString& u) { return openImageViewer(*f.graph, &window, u); }
    // A picture the chat already shows.
    QString held(QSize size) {
        // The picture is stored under the same address the viewer is then opened with, so call
        // this before open(). The name is fixed: repeated calls on one Screen use the same key.
        const QString u = url(QStringLiteral("held.png"));
        f.images->insert(u, solid(size));
        return u;
    }
};

}  // namespace

class ImageViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { quietOffscreen(); }

    // A picture in the cache shows at once, without a ring or a request,
    // fitted into the window and centred; a small one keeps its size.
    void heldPictureShowsAtOnceFitted_data() {
        QTest::addColumn<QSize>("size");
        // In the 800 by 600 window, 3200x1200 is limited by its width (factor 0.25, at most
        // 800x300) and 900x2400 by its height (0.25, at most 225x600). 200x100 fits as it is.
        QTest::newRow("wider than the window") << QSize(3200, 1200);
        QTest::newRow("taller than the window") << QSize(900, 2400);
        QTest::newRow("smaller than the window") << QSize(200, 100);
    }
    void heldPictureShowsAtOnceFitted() {
        QFETCH(QSize, size);
        Screen s;
        ImageViewer* viewer = s.open(s.held(size));
        QVERIFY(viewer);
        // Checked with no event processing after opening: a held picture has to be in place when
        // open() returns.
        QCOMPARE(viewer->phase(), ImageViewer::Phase::shown);
        QVERIFY(!viewer->progressRing()->isVisible());
        QVERIFY(!viewer->brokenMark()->isVisible());
        QVERIFY(s.server.requests().isEmpty());
        // Inside the window, filling it along one side (but for a small
        // picture, which keeps its own size), and centred.
        const auto checkFitted = [&](QSize window) {
            QCOMPARE(viewer->geometry(), QRect(QPoint(), window));
            // zoom() is the factor from picture pixels to window pixels, so this is the size on
            // screen.
            const QSizeF shown = QSizeF(size) * viewer->pictureView()->zoom();
            QVERIFY(shown.width() <= window.width() && shown.height() <= window.height());
            // Half the width tells the small picture from the others in both window sizes: 200 is
            // below 400 and 800, while 900 and 3200 are above both.
            if (size.width() < window.width() / 2) {
                QCOMPARE(viewer->pictureView()->zoom(), 1.0);
            } else {
                // One side reaching 90% is enough, which leaves room for a margin around the
                // picture.
                QVERIFY(shown.width() >= window.width() * 0.9 ||
                        shown.height() >= window.height() * 0.9);
            }
            const QPoint centre = viewer->pictureView()->mapFromScene(
                QPointF(size.width() / 2.0, size.height() / 2.0));
            // A small tolerance is needed because mapFromScene() gives whole pixels and
            // QRect::center() rounds down: for a width of 800 it is 399, not 400.
            QVERIFY((centre - viewer->rect().center()).manhattanLength() <= 2);
        };
        checkFitted(QSize(800, 600));
        // The window grows: the picture follows, still fitted.
        s.window.resize(1600, 1000);
        checkFitted(QSize(1600, 1000));
    }

    // On a white picture right under them, the buttons are still dark discs
    // with light icons, not white on white.
    void buttonsStandOutOnABrightPicture() {
        Screen s;
        const QString u = s.url(QStringLiteral("white.png"));
        // The picture has the 4:3 shape of the window, so when fitted it can reach under the
        // buttons in the corners instead of leaving dark bands there.
        QImage white(1600, 1200, QImage::Format_RGB32);
        white.fill(Qt::white);
        s.f.images->insert(u, white);
        ImageViewer* viewer = s.open(u);
        QVERIFY(viewer);
        const QImage shot = viewer->grab().toImage();
        for (ui::IconButton* b :
             {viewer->copyButton(), viewer->saveButton(), viewer->closeButton()}) {
            // The button's geometry is used directly as pixel positions in the shot. That holds
            // for buttons placed directly in the viewer and a device pixel ratio of 1.
            const QRect r = b->geometry();
            const int y = r.center().y();
            // First make sure that white really lies beside the button, 4 pixels to its left. Over
            // a dark backdrop the check for a dark disc would prove nothing.
            QVERIFY2(qGray(shot.pixel(r.left() - 4, y)) > 240, "the picture is under the buttons");
            // 5 pixels in from the left edge is on the disc but outside the icon area, which
            // starts at 12.
            QVERIFY2(qGray(shot.pixel(r.left() + 5, y)) < 110, qPrintable(b->accessibleName()));
            // An icon covers only some of its pixels, so the brightest one is looked for instead
            // of testing a fixed point.
            int lightest = 0;
            const QRect icon = r.adjusted(12, 12, -12, -12);
            for (int x = icon.left(); x <= icon.right(); ++x) {
                for (int iy = icon.top(); iy <= icon.bottom(); ++iy)
                    lightest = qMax(lightest, qGray(shot.pixel(x, iy)));
            }
            QVERIFY2(lightest > 220, qPrintable(b->accessibleName()));
        }
    }

    // A picture not yet held is downloaded behind the white ring; a failure
    // (an error or bytes that are no picture) shows the broken mark.
    void downloadShowsTheRingThenThePictureOrTheBrokenMark_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        QTest::newRow("picture") << 200 << png(QSize(300, 200)) << true;
        QTest::newRow("not found") << 404 << QByteArray("{}") << false;
        QTest::newRow("no picture") << 200 << QByteArray("<html>") << false;
    }
    void downloadShowsTheRingThenThePictureOrTheBrokenMark() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        Screen s;
        // All rows claim to be image/png, so in the "no picture" row it is the body that must be
        // found undecodable, not the header.
        ScriptedReply reply = ScriptedReply::text(status, body, "image/png");
        // The reply is held back so that the loading state lasts long enough to be checked.
        reply.hold = true;
        s.server.enqueue(reply);
        ImageViewer* viewer = s.open(s.url(QStringLiteral("new.png")));
        QCOMPARE(viewer->phase(), ImageViewer::Phase::loading);
        QVERIFY(viewer->progressRing()->isVisible());
        QVERIFY(viewer->progressRing()->spinning());
        QCOMPARE(viewer->progressRing()->size(), QSize(36, 36));
        QVERIFY(!viewer->pictureView()->hasPicture());

        // The request must have reached the server before the release, or there would be no held
        // reply to let go.
        QTRY_COMPARE(s.server.heldCount(), 1);
        s.server.releaseHeld();
        // Waiting for the end of loading, not for the expected phase, lets a wrong outcome fail at
        // once in the comparison below instead of running into a timeout.
        QTRY_VERIFY(viewer->phase() != ImageViewer::Phase::loading);
        QCOMPARE(viewer->phase(), shown ? ImageViewer::Phase::shown : ImageViewer::Phase::broken);
        QVERIFY(!viewer->progressRing()->isVisible());
        QCOMPARE(viewer->brokenMark()->isVisible(), !shown);
        QCOMPARE(viewer->pictureView()->hasPicture(), shown);
    }

    // A viewer closed while its picture downloads is simply gone.
    void closedWhileLoading() {
        Screen s;
        ScriptedReply reply = ScriptedReply::text(200, png(QSize(10, 10)), "image/png");
        reply.hold = true;
        s.server.enqueue(reply);
        // The QPointer turns null when the viewer is deleted, which makes the deletion itself
        // testable.
        QPointer<ImageViewer> viewer = s.open(s.url(QStringLiteral("slow.png")));
        QTRY_COMPARE(s.server.heldCount(), 1);
        viewer->dismiss();
        QTRY_VERIFY(!viewer);
        // The reply is let go only after the viewer is deleted, and the short wait gives it time
        // to come in: a late answer must neither touch the dead viewer nor bring up a new one.
        s.server.releaseHeld();
        QTest::qWait(50);
        QVERIFY(s.window.findChildren<ImageViewer*>().isEmpty());
    }

    // What closes the viewer: a click on the picture area (not a drag), the
    // close button, Escape.
    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::newRow("click") << "click" << true;
        QTest::newRow("drag") << "drag" << false;
        QTest::newRow("close button") << "button" << true;
        QTest::newRow("escape") << "escape" << true;
        QTest::newRow("other key") << "key" << false;
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        Screen s;
        QPointer<ImageViewer> viewer = s.open(s.held(QSize(1600, 1200)));
        // The spy has to be connected before the action, or it would miss the signal.
        QSignalSpy closed(viewer.data(), &ImageViewer::closed);
        // In a scrolling view the mouse events go to the viewport, not to the view around it.
        QWidget* area = viewer->pictureView()->viewport();
        const QPoint mid = area->rect().center();
        if (how == u"click") QTest::mouseClick(area, Qt::LeftButton, {}, mid);
        if (how == u"drag") {
            QTest::mousePress(area, Qt::LeftButton, {}, mid);
            // The move is built by hand so that it carries the left button as held. With 60 and 40
            // pixels it goes well beyond the usual drag distance, so the release that follows must
            // not count as a click.
            QMouseEvent move(QEvent::MouseMove, mid + QPoint(60, 40), area->mapToGlobal(mid),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area, &move);
            QTest::mouseRelease(area, Qt::LeftButton, {}, mid + QPoint(60, 40));
        }
        if (how == u"button") QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
        if (how == u"escape") QTest::keyClick(viewer.data(), Qt::Key_Escape);
        if (how == u"key") QTest::keyClick(viewer.data(), Qt::Key_A);
        // closed() must have been emitted once by the time the action returns, while the deletion
        // of the viewer may come later and is waited for.
        QCOMPARE(closed.count(), closes ? 1 : 0);
        if (closes)
            QTRY_VERIFY(!viewer);
        else
            QVERIFY(viewer->isVisible());
    }

    // The wheel zooms around the pointer within its limits; the picture
    // stays put otherwise.
    void wheelZooms() {
        Screen s;
        ImageViewer* viewer = s.open(s.held(QSize(1600, 1200)));
        PictureView* view = viewer->pictureView();
        // The limits are relative to this zoom, not to the picture's own size, so it is read
        // before the first turn of the wheel.
        const qreal fitted = view->zoom();
        auto wheel = [&](int delta, int times) {
            for (int i = 0; i < times; ++i) {
                // An angle delta of 120 is one notch of a common mouse wheel. The pixel delta
                // stays empty, so the view has only the angle to go by.
                QWheelEvent e(QPointF(400, 300), view->viewport()->mapToGlobal(QPointF(400, 300)),
                              QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
                QApplication::sendEvent(view->viewport(), &e);
            }
        };
        wheel(120, 1);
        QVERIFY(view->zoom() > fitted * 1.1);
        // Far more notches than needed: with over 10% each, 40 of them would multiply the zoom by
        // more than 45. The exact comparison shows that it stops at the limit.
        wheel(120, 40);
        QCOMPARE(view->zoom(), fitted * PictureView::maxZoom);
        // Twice as many notches this time, since the way leads from the upper limit past the
        // fitted zoom down to the lower one.
        wheel(-120, 80);
        QCOMPARE(view->zoom(), fitted * PictureView::minZoom);
    }

    // Copy and save from the buttons, the menu and Ctrl+C; the toasts say
    // how it went and the viewer stays open.
    void copyAndSaveToast_data() {
        QTest::addColumn<QString>("how");
        // `accept` plays a part in both actions: for a copy it is the clipboard's answer, for a
        // save it decides whether the picker names a file. An empty `toast` means that no toast
        // may appear, as after a cancelled save.
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("toast");
        QTest::newRow("Ctrl+C") << "ctrl+c" << true << "图片已复制";
        QTest::newRow("copy button") << "copy" << true << "图片已复制";
        QTest::newRow("copy entry") << "menu copy" << true << "图片已复制";
        QTest::newRow("copy refused") << "copy" << false << "error: 复制失败";
        QTest::newRow("save button") << "save" << true << "已保存到本地";
        QTest::newRow("save entry") << "menu save" << true << "已保存到本地";
        QTest::newRow("save cancelled") << "save" << false << "";
    }
    void copyAndSaveToast() {
        QFETCH(QString, how);
        QFETCH(bool, accept);
        QFETCH(QString, toast);
        Screen s;
        // A fallback instead of a single queued reply, because the picture may be requested once
        // for showing and again for the copy or the save.
        s.server.setFallback(ScriptedReply::text(200, png(QSize(40, 30)), "image/png"));
        s.clipboard->accept = accept;
        QTemporaryDir dir;
        // The target lies in a temporary directory that is removed at the end of the test. Without
        // an answer the picker reports a cancelled dialog.
        if (accept) s.picker->answer = dir.filePath(QStringLiteral("p.png"));
        ImageViewer* viewer = s.open(s.url(QStringLiteral("p.png")));
        // Acting only on a shown picture keeps the initial download out of what is tested here.
        QTRY_COMPARE(viewer->phase(), ImageViewer::Phase::shown);

        if (how == u"ctrl+c") QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        if (how == u"copy") QTest::mouseClick(viewer->copyButton(), Qt::LeftButton);
        if (how == u"save") QTest::mouseClick(viewer->saveButton(), Qt::LeftButton);
        if (how.startsWith(u"menu")) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(300, 200),
                                viewer->pictureView()->viewport()->mapToGlobal(QPoint(300, 200)));
            QApplication::sendEvent(viewer->pictureView()->viewport(), &e);
            // The menu has to open without blocking: one with its own event loop would keep
            // sendEvent() from returning, and the entries could not be read here.
            QVERIFY(viewer->menu());
            QStringList entries;
            for (QAction* a : viewer->menu()->actions()) {
                entries << a->text() + u'=' + a->data().toString();
            }
            // The order is checked as well as the texts, since the next line picks the entry by
            // its position.
            QCOMPARE(entries, (QStringList{"复制=copy", "保存=save"}));
            viewer->menu()->actions().at(how.endsWith(u"copy") ? 0 : 1)->trigger();
        }
        // The action finishes after the click or key has returned, as it may have to fetch the
        // bytes first; its outcome is read once the viewer is idle again.
        QTRY_VERIFY(!viewer->busy());
        // The whole list is compared, so an additional toast fails the test as much as a missing
        // one.
        QCOMPARE(toasts(&s.window), toast.isEmpty() ? QStringList{} : QStringList{toast});
        QVERIFY(viewer->isVisible());
        const bool copying = how.contains(u"copy") || how == u"ctrl+c";
        // One attempt is expected even when the clipboard refuses, and the picker is asked once
        // even when the user cancels. The other of the two must stay untouched.
        QCOMPARE(s.clipboard->copies, copying ? 1 : 0);
        QCOMPARE(s.picker->asked, copying ? 0 : 1);
    }

    // A second Ctrl+C (or a save) while a copy still fetches its bytes is
    // ignored: one copy, one toast.
    void oneActionAtATime() {
        Screen s;
        const QString u = s.held(QSize(40, 30));  // shown from memory; the bytes still download
        ScriptedReply reply = ScriptedReply::text(200, png(QSize(40, 30)), "image/png");
        reply.hold = true;
        s.server.enqueue(reply);
        ImageViewer* viewer = s.open(u);
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        // Busy must be set by the time the key press returns; otherwise the second press could
        // start another copy.
        QVERIFY(viewer->busy());
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        QTest::mouseClick(viewer->saveButton(), Qt::LeftButton);
        // Both extra actions were made while the reply was still held, so they fell within the
        // running copy.
        QTRY_COMPARE(s.server.heldCount(), 1);
        s.server.releaseHeld();
        QTRY_VERIFY(!viewer->busy());
        QCOMPARE(s.clipboard->copies, 1);
        QCOMPARE(s.picker->asked, 0);
        QCOMPARE(toasts(&s.window), QStringList{"图片已复制"});
        // The only request is that of the first copy: opening took the picture from memory, and
        // the ignored actions fetched nothing.
        QCOMPARE(s.server.requests().size(), 1);
    }

    // A click on a picture in the chat opens the viewer over the window.
    void theChatPaneOpensTheViewer() {
        Screen s;
        // The pane belongs to the window as its child and is deleted with it.
        auto* pane = new ChatPane(*s.f.graph, &s.window);
        pane->setGeometry(s.window.rect());
        pane->show();
        s.f.graph->notifier(selectedConversationProvider)
            ->set(conversation(QStringLiteral("c1"), QStringLiteral("peer"), QStringLiteral("P")));
        // Deliver the new selection before the chat view is asked for: the pane shows a chat only
        // for a selected conversation.
        s.f.graph->flush();
        QVERIFY(pane->chatView());
        const QString u = s.held(QSize(50, 40));
        // The signal is emitted directly in place of a real click. The viewer is looked up right
        // after it, so opening has to happen within the emit.
        emit pane->chatView()->openImageRequested(u);
        auto* viewer = s.window.findChild<ImageViewer*>();
        QVERIFY(viewer);
        QCOMPARE(viewer->url(), u);
        // The viewer covers the window and is found as its child, not as a part of the pane.
        QCOMPARE(viewer->geometry(), s.window.rect());
        // Focus can be demanded only where some window has it; a platform without a focus window
        // passes too.
        QVERIFY(viewer->hasFocus() || !QGuiApplication::focusWindow());
    }
};

QTEST_MAIN(ImageViewerTest)
#include "image_viewer_test.moc"

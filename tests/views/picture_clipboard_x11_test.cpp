// A copied picture read back through the system clipboard on a real X
// server (run under xvfb-run; scripts/test does). Without a display the test
// reports itself skipped to CTest, never passed.

#include <QtTest>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdio>

#include "platform/qt/qt_image_clipboard.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/picture_actions.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"
#include "view_fixture.h"

using namespace talvek;
using namespace talvek::test;

namespace {

constexpr int kNoDisplay = 77;  // CTest's SKIP_RETURN_CODE for this test

QByteArray encoded(QSize size, const char* format, bool alpha) {
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(200, 60, 40, 90) : QColor(200, 60, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

class PictureClipboardX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void copiedPictureReadsBack_data();
    void copiedPictureReadsBack();
};

void PictureClipboardX11Test::copiedPictureReadsBack_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG with alpha") << encoded(QSize(37, 23), "PNG", true) << QSize(37, 23);
    QTest::newRow("JPEG") << encoded(QSize(64, 9), "JPEG", false) << QSize(64, 9);
}

void PictureClipboardX11Test::copiedPictureReadsBack() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QTemporaryDir disk;
    ScriptedHttpServer server;
    ScriptedReply reply = ScriptedReply::text(200, bytes, "image/png");
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    server.enqueue(reply);
    ViewFixture f{{},
                  {},
                  {imageCacheProvider.overrideWithValue(std::make_shared<ImageCache>(disk.path())),
                   imageClipboardProvider.overrideWithValue(std::make_shared<QtImageClipboard>())}};
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QVERIFY(*run(copyImageToClipboard(*f.graph, server.baseUrl() + "/p.png")).value);
    const QImage image = QGuiApplication::clipboard()->image();
    QCOMPARE(image.size(), size);
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());

    // Something that is no picture leaves the clipboard as it was.
    server.enqueue(ScriptedReply::text(200, "not a picture", "image/png"));
    QVERIFY(!*run(copyImageToClipboard(*f.graph, server.baseUrl() + "/q.png")).value);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), size);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "picture_clipboard_x11_test needs an X server (run it under xvfb-run)\n");
        return kNoDisplay;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    PictureClipboardX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "picture_clipboard_x11_test.moc"

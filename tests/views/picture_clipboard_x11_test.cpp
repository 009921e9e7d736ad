// A copied picture read back through the system clipboard on a real X
// server (run under xvfb-run; scripts/test does), and a picture uploaded to
// the reference service copied and saved from the viewer. Without a display
// the test reports itself skipped to CTest, never passed.

#include <QtTest>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>

#include "platform/qt/qt_image_clipboard.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/image_viewer.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "support/reference_service.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"
#include "view_fixture.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Copies pictures to the system clipboard of an X server and reads them back through QClipboard.
// main() first decides whether there is a display, then forces the xcb platform and runs the
// tests. One test feeds the copy action from a scripted server; the other follows a single URL
// from upload through cache and viewer to clipboard and file. Both put the text "before" on the
// clipboard first, so a copy that did nothing cannot pass.
constexpr int kNoDisplay = 77;  // CTest's SKIP_RETURN_CODE for this test

QByteArray encoded(QSize size, const char* format, bool alpha) {
    // JPEG has no alpha channel, so its row asks for the opaque format.
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(200, 60, 40, 90) : QColor(200, 60, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Uploads `bytes` as a file the way a chat sends a picture; its URL.
QString upload(ReferenceService& service, const QString& token, const QByteArray& bytes) {
    // Replies are children of their manager, so this local also cleans up the reply when the wait
    // below times out and the function leaves early.
    QNetworkAccessManager network;
    auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"lake.png\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
    file.setBody(bytes);
    parts->append(file);
    QNetworkRequest request(service.baseUrl().resolved(QUrl(QStringLiteral("/api/upload"))));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = network.post(request, parts);
    // The multipart body must live as long as the upload reads from it, so the reply takes it
    // over.
    parts->setParent(reply);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) return {};
    reply->deleteLater();
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    // A body that is not JSON, or has no data.url, gives an empty string here, since missing JSON
    // values read as empty.
    const QString path = body.value("data").toObject().value("url").toString();
    // Without the check a failed upload would return the bare base URL, which is not empty and
    // would get past the caller's test.
    return path.isEmpty() ? QString() : service.baseUrl().toString() + path;
}

class SavePicker final : public FilePicker {
public:
    QString path;
    QCoro::Task<QList<PickedFile>> pick(Kind, QWidget*) override { co_return QList<PickedFile>{}; }
    QCoro::Task<std::optional<QString>> saveFileName(QString, QString, QWidget*) override {
        // co_return may move from this local; `path` itself has to survive because the test opens
        // that file afterwards.
        std::optional<QString> chosen = path;
        co_return chosen;
    }
};

}  // namespace

class PictureClipboardX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // On another platform plugin the clipboard would not be the X server's, and the tests
        // would prove nothing about it.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        TALVEK_NEED_REFERENCE_SERVICE();
    }
    void copiedPictureReadsBack_data();
    void copiedPictureReadsBack();
    void viewerCopiesAndSavesAnUploadedPicture();
};

// Against the reference service: a picture sent to a chat, opened in the
// viewer, copied (the clipboard holds an image of its size) and saved (the
// file holds the uploaded bytes), downloaded once for all three.
void PictureClipboardX11Test::viewerCopiesAndSavesAnUploadedPicture() {
    ReferenceService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const auto alice = service.createUser(QStringLiteral("alice"));
    QVERIFY(alice.valid());
    // An unusual size, so an image of 321 x 123 on the clipboard points to this upload.
    const QByteArray bytes = encoded(QSize(321, 123), "PNG", true);
    const QString url = upload(service, alice.accessToken, bytes);
    QVERIFY(!url.isEmpty());

    QTemporaryDir disk;
    QTemporaryDir target;
    auto cache = std::make_shared<ImageCache>(disk.path());
    auto picker = std::make_shared<SavePicker>();
    picker->path = target.filePath(QStringLiteral("saved.png"));
    ViewFixture f{
        {},
        {},
        {imageCacheProvider.overrideWithValue(cache), filePickerProvider.overrideWithValue(picker),
         imageClipboardProvider.overrideWithValue(std::make_shared<QtImageClipboard>())}};
    QWidget window;
    setViewClock(&window, &f.clock);
    window.resize(900, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    ImageViewer* viewer = openImageViewer(*f.graph, &window, url);
    // The key is sent only after the picture is shown, so the copy does not race the download.
    QTRY_COMPARE(viewer->phase(), ImageViewer::Phase::shown);
    QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
    // The copy runs on after keyClick() returns; the clipboard is read only once the viewer is
    // idle again.
    QTRY_VERIFY(!viewer->busy());
    // Only the size is compared, as the clipboard hands over a decoded image. The exact bytes are
    // checked on the saved file.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(321, 123));

    QTest::mouseClick(viewer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!viewer->busy());
    QFile saved(picker->path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    QCOMPARE(cache->downloadsStarted(), 1);
    // Neither copying nor saving closes the viewer.
    QVERIFY(viewer->isVisible());
}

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
    // The JPEG row is also labelled image/png, so the copy has to go by the content.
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
    // A new path, so the cached first picture cannot answer. Status and type both claim a picture;
    // only the content gives it away.
    QVERIFY(!*run(copyImageToClipboard(*f.graph, server.baseUrl() + "/q.png")).value);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), size);
}

int main(int argc, char** argv) {
    // Checked before QApplication is built, because the xcb plugin ends the process when it finds
    // no display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "picture_clipboard_x11_test needs an X server (run it under xvfb-run)\n");
        // Where skips are not allowed, a missing display is a plain failure.
        return talvek::test::skipsAllowed() ? kNoDisplay : 1;
    }
    // Qt reads this when the application object is created, so it has to be set first; it also
    // replaces a value inherited from the environment.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    PictureClipboardX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "picture_clipboard_x11_test.moc"

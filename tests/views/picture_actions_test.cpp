// A chat picture's bytes, saving and copying, against a scripted picture
// server and an image cache with a disk of its own.

#include <QtTest>

#include <QBuffer>
#include <QTemporaryDir>

#include "platform/qt/qt_image_clipboard.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/picture_actions.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"
#include "view_fixture.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Runs the fetch, save and copy picture actions through a provider graph whose image cache, file
// picker and clipboard are the objects held in `Pictures`. Tests queue replies on the scripted
// server, run a coroutine to its end with run(), then check its value against what the fakes
// recorded and how many requests arrived. The central check is byte equality: the array made here
// is compared with the file or clipboard content, so a decode and re-encode on the way would show.
// The last test leaves the fakes aside and calls the real clipboard class directly.
QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(20, 140, 130, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is passed explicitly because a buffer has no file name whose suffix QImage could
    // go by.
    image.save(&buffer, format);
    return bytes;
}

// The reply is labelled image/png whatever the bytes are; the JPEG of the copy test goes out under
// the same label.
ScriptedReply picture(const QByteArray& bytes) {
    ScriptedReply reply = ScriptedReply::text(200, bytes, "image/png");
    reply.headers.append(
        qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=31536000, immutable")));
    return reply;
}

// The save dialog: records what it was asked and answers with `answer`.
class SavePicker final : public FilePicker {
public:
    // Unset until a test assigns it, which is how a cancelled dialog answers.
    std::optional<QString> answer;
    QStringList asked;  // "title|proposed name"
    QCoro::Task<QList<PickedFile>> pick(Kind, QWidget*) override { co_return QList<PickedFile>{}; }
    QCoro::Task<std::optional<QString>> saveFileName(QString title, QString proposedName,
                                                     QWidget*) override {
        // Recorded before answering, so a cancelled dialog still leaves an entry, and an empty
        // list proves that no dialog was opened.
        asked << title + u'|' + proposedName;
        // A copy: co_return would move a member away.
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

// What was put on the clipboard.
class RecordingClipboard final : public ImageClipboard {
public:
    QList<QByteArray> copied;
    bool accept = true;
    bool copyImage(const QByteArray& encoded) override {
        // Recorded before `accept` is consulted, so refused pictures are listed too.
        copied << encoded;
        return accept;
    }
};

// Member order matters: `cache` is built from disk.path(), and the fixture's overrides need all
// three shared objects. Destruction runs the other way, so the graph goes first and the temporary
// folder last.
struct Pictures {
    QTemporaryDir disk;
    ScriptedHttpServer server;
    std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>(disk.path());
    std::shared_ptr<SavePicker> picker = std::make_shared<SavePicker>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    ViewFixture f{
        {},
        {},
        {imageCacheProvider.overrideWithValue(cache), filePickerProvider.overrideWithValue(picker),
         imageClipboardProvider.overrideWithValue(clipboard)}};

    QString url(const QString& path) const { return server.baseUrl() + path; }
    // What a bubble does: shows the picture decoded at its width.
    void showInBubble(const QString& u) {
        bool shown = false;
        // QVERIFY returns only from the lambda. A null image therefore leaves `shown` false, and
        // the wait below is what ends the helper after ten seconds.
        cache->load(u, 200, nullptr, [&shown](const CachedImage& image) {
            QVERIFY(!image.isNull());
            shown = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return shown; }, 10000));
    }
};

}  // namespace

// Rows from a `_data` slot go to the slot of the same name. Every run builds its own `Pictures`,
// so request counts and cached files start from zero.
class PictureActionsTest : public QObject {
    Q_OBJECT
private slots:
    void bytesAreFetchedOnce_data();
    void bytesAreFetchedOnce();
    void fetchFailsWithoutAPicture();
    void savesTheBytesUnderTheProposedName_data();
    void savesTheBytesUnderTheProposedName();
    void saveGivesNothing_data();
    void saveGivesNothing();
    void copyHandsTheBytesToTheClipboard();
    void clipboardRefusesWhatIsNoPicture();
};

void PictureActionsTest::bytesAreFetchedOnce_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("already shown in a bubble") << "shown";
    QTest::newRow("while the bubble's download runs") << "loading";
    QTest::newRow("never shown") << "none";
}

// A picture on screen comes from the cache's disk; one still on its way
// shares the download; only a picture never seen is downloaded here. And a
// second ask is always answered from disk.
void PictureActionsTest::bytesAreFetchedOnce() {
    QFETCH(QString, before);
    Pictures p;
    const QByteArray bytes = encoded(QSize(30, 20), "PNG");
    p.server.enqueue(QStringLiteral("/uploads/a.png"), picture(bytes));
    const QString url = p.url(QStringLiteral("/uploads/a.png"));
    bool bubble = false;
    if (before == u"shown") p.showInBubble(url);
    if (before == u"loading") {
        // Started but not awaited: the event loop does not turn between here and the fetch below,
        // so the fetch meets a download still running.
        p.cache->load(url, 200, nullptr, [&bubble](const CachedImage& i) { bubble = !i.isNull(); });
    }

    const auto first = run(fetchImageBytes(*p.f.graph, url));
    QVERIFY(first.ok());
    QCOMPARE(first.value->value_or(QByteArray()), bytes);
    const auto second = run(fetchImageBytes(*p.f.graph, url));
    QCOMPARE(second.value->value_or(QByteArray()), bytes);
    // The callback writes to a local of this function, so it must have run before the function
    // returns.
    if (before == u"loading") QVERIFY(QTest::qWaitFor([&] { return bubble; }, 10000));

    // One reply was queued and one request is expected in each row, whether the bubble or the
    // first fetch caused it.
    QCOMPARE(p.server.requests().size(), 1);
    QCOMPARE(p.cache->downloadsStarted(), 1);
    QVERIFY(p.cache->holdsFile(url));
}

void PictureActionsTest::fetchFailsWithoutAPicture() {
    Pictures p;
    p.server.enqueue(QStringLiteral("/uploads/gone.png"),
                     ScriptedReply::text(404, "{\"message\":\"文件不存在\"}", "application/json"));
    const auto missing =
        run(fetchImageBytes(*p.f.graph, p.url(QStringLiteral("/uploads/gone.png"))));
    // Two layers: ok() says the coroutine ended without an exception, the optional inside says
    // whether there are bytes. A 404 is an empty optional, not an error.
    QVERIFY(missing.ok());
    QVERIFY(!*missing.value);
    // The JSON body of the 404 must not end up on disk as if it were the picture.
    QVERIFY(!p.cache->holdsFile(p.url(QStringLiteral("/uploads/gone.png"))));

    const auto empty = run(fetchImageBytes(*p.f.graph, QString()));
    QVERIFY(!*empty.value);

    // No reply is scripted for this path. The empty `copied` list below shows that the clipboard
    // is not even asked when there are no bytes.
    QVERIFY(
        !*run(copyImageToClipboard(*p.f.graph, p.url(QStringLiteral("/uploads/none.png")))).value);
    QVERIFY(p.clipboard->copied.isEmpty());
}

// The extension follows from the URL alone, as the served bytes are PNG in every row. A name such
// as "a.jpeg" matches none of the png, gif or webp cases and ends up as jpg.
void PictureActionsTest::savesTheBytesUnderTheProposedName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("png") << "/uploads/a.png"
                         << "png";
    QTest::newRow(".png in the query wins over a jpg name") << "/uploads/photo.jpg?format=.png"
                                                            << "png";
    QTest::newRow("gif, upper case") << "/uploads/A.GIF"
                                     << "gif";
    QTest::newRow("webp") << "/uploads/a.webp"
                          << "webp";
    QTest::newRow("anything else") << "/uploads/a.jpeg"
                                   << "jpg";
}

// The bytes land unchanged (whatever their real format) at the chosen path,
// replacing a file there; the dialog proposes "image_<ms>.<ext>".
void PictureActionsTest::savesTheBytesUnderTheProposedName() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    Pictures p;
    const QByteArray bytes = encoded(QSize(8, 8), "PNG");
    // Queued without a path, since each row asks for a different one.
    p.server.enqueue(picture(bytes));
    QTemporaryDir target;
    const QString chosen = target.filePath(QStringLiteral("saved.bin"));
    {
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the 8x8 PNG that replaces it: a save that did not truncate would leave a
        // tail of x's and fail the comparison.
        old.write(QByteArray(5000, 'x'));
    }
    p.picker->answer = chosen;

    const auto saved = run(saveImageToDisk(*p.f.graph, nullptr, p.url(path)));
    QVERIFY(saved.ok());
    QCOMPARE(saved.value->value_or(QString()), chosen);
    QCOMPARE(p.picker->asked, QStringList{QStringLiteral("保存图片|image_%1.%2")
                                              .arg(p.f.clock.now().toMSecsSinceEpoch())
                                              .arg(extension)});
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);

    // Saved again from the cache alone: the server has nothing more to give.
    QVERIFY(run(saveImageToDisk(*p.f.graph, nullptr, p.url(path))).value->has_value());
    QCOMPARE(p.server.requests().size(), 1);
}

void PictureActionsTest::saveGivesNothing_data() {
    QTest::addColumn<bool>("served");
    QTest::addColumn<QString>("answer");  // empty: cancelled
    QTest::addColumn<bool>("dialogShown");
    QTest::newRow("dialog cancelled") << true << "" << true;
    QTest::newRow("folder does not exist") << true << "missing/dir/a.png" << true;
    // The fetch comes before the dialog, so a picture that cannot be had asks the user nothing.
    QTest::newRow("picture cannot be fetched") << false << "a.png" << false;
}

void PictureActionsTest::saveGivesNothing() {
    QFETCH(bool, served);
    QFETCH(QString, answer);
    QFETCH(bool, dialogShown);
    Pictures p;
    if (served)
        p.server.enqueue(picture(encoded(QSize(4, 4), "PNG")));
    else
        p.server.enqueue(ScriptedReply::empty(500));
    QTemporaryDir target;
    // For the empty string the picker's answer stays unset and the dialog counts as cancelled.
    if (!answer.isEmpty()) p.picker->answer = target.filePath(answer);

    const auto saved = run(saveImageToDisk(*p.f.graph, nullptr, p.url(QStringLiteral("/a.png"))));
    QVERIFY(saved.ok());
    QVERIFY(!*saved.value);
    QCOMPARE(p.picker->asked.size(), dialogShown ? 1 : 0);
    // No half-written file may remain, nor the "missing/dir" folders of the second row.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

void PictureActionsTest::copyHandsTheBytesToTheClipboard() {
    Pictures p;
    // JPEG is lossy, so encoding it anew would hardly give the same bytes.
    const QByteArray bytes = encoded(QSize(5, 3), "JPEG");
    p.server.enqueue(picture(bytes));
    const QString url = p.url(QStringLiteral("/uploads/b.jpg"));
    p.showInBubble(url);
    QVERIFY(*run(copyImageToClipboard(*p.f.graph, url)).value);
    QCOMPARE(p.clipboard->copied, QList<QByteArray>{bytes});
    // A refusal by the clipboard comes back as false, and the picture is still read from the
    // cache.
    p.clipboard->accept = false;
    QVERIFY(!*run(copyImageToClipboard(*p.f.graph, url)).value);
    QCOMPARE(p.server.requests().size(), 1);
}

// The real clipboard refuses data that is no picture, and a picture too
// large to hold, without touching what is on the clipboard.
void PictureActionsTest::clipboardRefusesWhatIsNoPicture() {
    QtImageClipboard clipboard;
    QByteArray noise(2048, Qt::Uninitialized);
    // A fixed pattern instead of random bytes keeps the run repeatable: index 1 gives 7919 % 251 =
    // 138, index 2 gives 25.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) % 251);
    QVERIFY(!clipboard.copyImage(noise));
    QVERIFY(!clipboard.copyImage(QByteArray()));
    // At 40000 x 1 pixels this takes only 160,000 bytes in memory; its width is what makes it too
    // large.
    QVERIFY(!clipboard.copyImage(encoded(QSize(40000, 1), "PNG")));
}

QTEST_MAIN(PictureActionsTest)
#include "picture_actions_test.moc"

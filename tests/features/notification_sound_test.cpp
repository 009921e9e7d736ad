#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/utils/chime_wav.h"
#include "features/notifications/notification_sound.h"
#include "platform/chime_player.h"

using namespace talvek;

namespace {

// Records what it was asked to play; refuses files when told to.
class RecordingChimePlayer final : public ChimePlayer {
public:
    QStringList played;  // file paths, and "fallback"
    bool refuseFiles = false;
    bool playFile(const QString& path) override {
        if (refuseFiles) return false;
        played << path;
        return true;
    }
    void playFallback() override { played << QStringLiteral("fallback"); }
};

ino_t inodeOf(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_ino;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class NotificationSoundTest : public QObject {
    Q_OBJECT
private slots:
    void firstChimeWritesTheFileAndLaterOnesReuseIt() {
        QTemporaryDir dir;
        auto player = std::make_shared<RecordingChimePlayer>();
        NotificationSound sound(player, dir.path());
        const QString path = dir.filePath(QStringLiteral("talvek_notify_v1.wav"));

        sound.play();
        QCOMPARE(player->played, QStringList{path});
        QCOMPARE(QFileInfo(path).size(), 37970);
        QCOMPARE(contentOf(path), buildChimeWav());
        const ino_t written = inodeOf(path);

        sound.play();
        QCOMPARE(player->played, (QStringList{path, path}));
        // A later run finds the file and keeps it as it is.
        NotificationSound laterRun(player, dir.path());
        laterRun.play();
        QCOMPARE(player->played.size(), 3);
        QCOMPARE(inodeOf(path), written);
    }

    // The temporary directory is shared: a file under the chime's name that
    // holds anything else is never played or handed on; the chime takes its
    // place.
    void aFileHoldingSomethingElseIsReplaced_data() {
        QTest::addColumn<QByteArray>("planted");
        QTest::newRow("other sound") << QByteArray(37970, 'x');
        QTest::newRow("cut short") << buildChimeWav().left(1000);
        QTest::newRow("empty") << QByteArray();
    }
    void aFileHoldingSomethingElseIsReplaced() {
        QFETCH(QByteArray, planted);
        QTemporaryDir dir;
        const QString path = dir.filePath(NotificationSound::fileName());
        writeFile(path, planted);
        auto player = std::make_shared<RecordingChimePlayer>();
        NotificationSound sound(player, dir.path());
        sound.play();
        QCOMPARE(player->played, QStringList{path});
        QCOMPARE(contentOf(path), buildChimeWav());
    }

    void aLinkUnderTheNameIsReplacedNotFollowed() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        writeFile(target, "keep me");
        const QString path = dir.filePath(NotificationSound::fileName());
        QVERIFY(QFile::link(target, path));
        auto player = std::make_shared<RecordingChimePlayer>();
        NotificationSound sound(player, dir.path());
        sound.play();
        QCOMPARE(player->played, QStringList{path});
        QCOMPARE(contentOf(target), QByteArray("keep me"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentOf(path), buildChimeWav());
    }

    // A directory that cannot hold the file (here: a plain file stands
    // where it should be, which holds even for root): the fallback sound
    // every time, and the file is tried again at each chime.
    void anUnusableDirectoryFallsBackEachTimeAndIsTriedAgain() {
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("tmp"));
        writeFile(dir, "not a directory");
        auto player = std::make_shared<RecordingChimePlayer>();
        NotificationSound sound(player, dir);
        sound.play();
        sound.play();
        QCOMPARE(player->played, (QStringList{"fallback", "fallback"}));
        QVERIFY(!sound.ensureWav());

        QVERIFY(QFile::remove(dir));
        QVERIFY(QDir().mkpath(dir));
        sound.play();
        const QString path = dir + QStringLiteral("/talvek_notify_v1.wav");
        QCOMPARE(player->played.last(), path);
        QCOMPARE(contentOf(path), buildChimeWav());
    }

    void aFileThePlayerRefusesFallsBack() {
        QTemporaryDir dir;
        auto player = std::make_shared<RecordingChimePlayer>();
        player->refuseFiles = true;
        NotificationSound sound(player, dir.path());
        sound.play();
        QCOMPARE(player->played, QStringList{"fallback"});
        // The file was made all the same, for the next time.
        QCOMPARE(sound.ensureWav(), std::optional(dir.filePath(NotificationSound::fileName())));
    }
};

QTEST_GUILESS_MAIN(NotificationSoundTest)
#include "notification_sound_test.moc"

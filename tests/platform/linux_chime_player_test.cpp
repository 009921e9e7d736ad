// The chime on a machine without an audio output: nothing plays, nothing
// waits, nothing crashes.

#include <QtTest>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>

#include "core/utils/chime_wav.h"
#include "platform/linux/linux_chime_player.h"

using namespace talvek;

class LinuxChimePlayerTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAnAudioOutputNothingPlaysAndNothingWaits() {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this machine has an audio output");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chime.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(buildChimeWav());
        file.close();
        LinuxChimePlayer player;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!player.playFile(path));
            player.playFallback();
        }
        QVERIFY2(took.elapsed() < 2000, "playing the chime held the caller up");
        QTest::qWait(100);  // anything started in the background has had its turn
    }
};

QTEST_GUILESS_MAIN(LinuxChimePlayerTest)
#include "linux_chime_player_test.moc"

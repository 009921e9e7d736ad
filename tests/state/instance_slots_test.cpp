/*
 * Checks how copies of the program that share a support directory each claim a numbered slot with
 * preferences of its own, held by a lock while the copy runs. Other copies are real processes
 * running the probe, which report their slot on one line and then wait, while holdSlot takes locks
 * from the test itself. The last test looks at the preference store alone, with a file it can't
 * parse.
 */
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "core/storage/preference_store.h"
#include "state/instance_slots.h"

using namespace talvek;

namespace {

// A running copy of the program, played by the probe executable.
class Copy {
public:
    // Once the probe has printed its line, its slot is claimed. The probe reads the key before
    // writing it, so seen is the old value; "owner=" has no value to write and only reads.
    Copy(const QString& supportDir, const QString& keyValue = {}) {
        QStringList args{supportDir};
        if (!keyValue.isEmpty()) args << keyValue;
        _process.start(QStringLiteral(TALVEK_BINARY_DIR "/bin/instance_slot_probe"), args);
        _process.waitForStarted();
        _process.waitForReadyRead(10000);
        const QStringList parts = QString::fromUtf8(_process.readLine()).trimmed().split(u' ');
        // A line that doesn't split into three parts, as with a space in the path, leaves the
        // fields as they were.
        if (parts.size() == 3) {
            slot = parts[0].toInt();
            dir = parts[1];
            seen = parts[2];
        }
    }
    ~Copy() { quit(); }
    void quit() {
        if (_process.state() == QProcess::NotRunning) return;
        // The line ends the probe's wait, and its exit releases the lock, so the test waits for
        // that before going on.
        _process.write("\n");
        _process.closeWriteChannel();
        _process.waitForFinished(10000);
    }
    // -2 means no answer was read, apart from the -1 of a copy without a slot.
    int slot = -2;
    QString dir;
    QString seen;

private:
    QProcess _process;
};

// Locks the first byte of a slot's lock file from this process.
int holdSlot(const QString& supportDir, int n) {
    QDir().mkpath(supportDir + "/instances");
    const QByteArray path =
        QFile::encodeName(supportDir + "/instances/" + QString::number(n) + ".lock");
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    // Zeroed fields make the lock start at byte 0 and leave l_pid at 0, which F_OFD_SETLK
    // requires. The lock belongs to the open file description, so it lasts until the returned
    // descriptor is closed.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_len = 1;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) return -1;
    return fd;
}

void writePrefs(const QString& dir, const QByteArray& json) {
    QDir().mkpath(dir);
    QFile f(dir + "/preferences.json");
    // A failure here returns from this helper only; the calling test runs on and is marked failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(json);
}

}  // namespace

class InstanceSlotsTest : public QObject {
    Q_OBJECT
private slots:
    void copiesTakeTheLowestFreeSlotAndReclaimIt() {
        QTemporaryDir support;
        Copy first(support.path(), "owner=first");
        Copy second(support.path());
        QCOMPARE(first.slot, 0);
        QCOMPARE(second.slot, 1);
        QCOMPARE(first.dir, support.path() + "/instances/0");
        first.quit();
        Copy third(support.path(), "owner=");
        QCOMPARE(third.slot, 0);
        QCOMPARE(third.seen, QStringLiteral("first"));  // inherits the first copy's preferences
    }

    void unlockedLeftoverLockFileIsClaimed() {
        QTemporaryDir support;
        QDir().mkpath(support.path() + "/instances");
        // The file is there but nobody locks it: the lock decides, not the file.
        QFile leftover(support.path() + "/instances/0.lock");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        Copy copy(support.path());
        QCOMPARE(copy.slot, 0);
    }

    void allSlotsHeldFallsBackToTheLegacyLocation() {
        QTemporaryDir support;
        QList<int> fds;
        for (int n = 0; n < kInstanceSlotCount; ++n) fds << holdSlot(support.path(), n);
        QVERIFY(!fds.contains(-1));
        Copy copy(support.path());
        QCOMPARE(copy.slot, -1);
        QCOMPARE(copy.dir, support.path());
        for (int fd : fds) ::close(fd);
    }

    void legacyPreferencesMoveIntoSlotZeroOnlyOnce() {
        QTemporaryDir support;
        writePrefs(support.path(), R"({"owner":"legacy"})");
        {
            // The end of this block quits the copy, which frees slot 0 for the next one.
            Copy copy(support.path(), "owner=slot0");
            QCOMPARE(copy.slot, 0);
            QCOMPARE(copy.seen, QStringLiteral("legacy"));
        }
        Copy again(support.path(), "owner=");
        QCOMPARE(again.seen, QStringLiteral("slot0"));  // never overwritten by the legacy file
        QFile legacy(support.path() + "/preferences.json");
        QVERIFY(legacy.open(QIODevice::ReadOnly));
        QVERIFY(legacy.readAll().contains("legacy"));  // and the legacy file is untouched
    }

    void slotOneNeverInheritsTheLegacyFile() {
        QTemporaryDir support;
        writePrefs(support.path(), R"({"owner":"legacy"})");
        const int held = holdSlot(support.path(), 0);
        QVERIFY(held >= 0);
        Copy copy(support.path(), "owner=");
        QCOMPARE(copy.slot, 1);
        QCOMPARE(copy.seen, QStringLiteral("-"));
        ::close(held);
    }

    void noSupportDirectoryLeavesTheDefault() {
        const InstanceSlot slot = claimInstanceSlot(QString());
        QCOMPARE(slot.number, -1);
        QVERIFY(slot.preferenceDir.isEmpty());
    }

    void unusableInstancesDirectoryLeavesTheDefault() {
        QTemporaryDir support;
        // A file where the instances directory should be.
        QFile blocker(support.path() + "/instances");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const InstanceSlot slot = claimInstanceSlot(support.path());
        QCOMPARE(slot.number, -1);
        QCOMPARE(slot.preferenceDir, support.path());
    }

    void corruptPreferenceFileIsSetAsideNotFatal() {
        QTemporaryDir dir;
        writePrefs(dir.path(), "{not json");
        auto store = PreferenceStore::open(dir.path());
        QVERIFY(store->keys().isEmpty());
        QVERIFY(store->setValue("k", "v"));
        auto reopened = PreferenceStore::open(dir.path());
        QCOMPARE(reopened->string("k"), QStringLiteral("v"));
        // One file, although the store was opened twice: the second open found the valid file
        // written in between.
        QCOMPARE(QDir(dir.path()).entryList({"preferences.json.corrupt-*"}).size(), 1);
    }
};

QTEST_GUILESS_MAIN(InstanceSlotsTest)
#include "instance_slots_test.moc"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/preference_store.h"

using namespace talvek;

namespace {

QString prefsPath(const QTemporaryDir& dir) {
    return dir.filePath(QString::fromLatin1(PreferenceStore::kFileName));
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

const QByteArray kStored = R"({"accessToken": "kept", "set_notify": false})";

}  // namespace

class PreferenceStoreTest : public QObject {
    Q_OBJECT
private slots:
    // A file that is there but cannot be read holds the user's tokens,
    // settings and remarks as far as anyone knows: the run carries on in
    // memory, and the file stays as it is for the next start.
    void aFileThatCannotBeReadIsNeverWrittenOver_data() {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("no read permission") << "permission";
        // Root reads any file; a socket where the file should be cannot be
        // opened by anyone.
        QTest::newRow("not a file one can open") << "socket";
    }
    void aFileThatCannotBeReadIsNeverWrittenOver() {
        QFETCH(QString, blocker);
        QTemporaryDir dir;
        const QString path = prefsPath(dir);
        QLocalServer socket;
        if (blocker == "permission") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kStored);
            f.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            QFile probe(path);
            if (probe.open(QIODevice::ReadOnly)) QSKIP("this user reads files without permission");
        } else {
            socket.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(socket.listen(path));
        }

        auto store = PreferenceStore::open(dir.path());
        QVERIFY(store->keys().isEmpty());
        QVERIFY(!store->writesThrough());
        // The change lives on in memory for this run, and is reported unsaved.
        QVERIFY(!store->setValue("accessToken", "other"));
        QCOMPARE(store->string("accessToken"), QStringLiteral("other"));
        QVERIFY(!store->remove("accessToken"));

        if (blocker == "permission") {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(bytesOf(path), kStored);
            // The next start reads it again.
            auto nextRun = PreferenceStore::open(dir.path());
            QVERIFY(nextRun->writesThrough());
            QCOMPARE(nextRun->string("accessToken"), QStringLiteral("kept"));
            QCOMPARE(nextRun->value("set_notify"), QJsonValue(false));
        } else {
            QVERIFY(!QFileInfo(path).isFile());  // still the socket, not a new file
        }
    }

    // What is missing or empty starts afresh and is written from then on.
    void aMissingOrEmptyFileStartsEmpty_data() {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }
    void aMissingOrEmptyFileStartsEmpty() {
        QFETCH(bool, emptyFile);
        QTemporaryDir dir;
        if (emptyFile) {
            QFile f(prefsPath(dir));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto store = PreferenceStore::open(dir.path());
        QVERIFY(store->keys().isEmpty());
        QVERIFY(store->writesThrough());
        QVERIFY(store->setValue("k", "v"));
        QCOMPARE(QJsonDocument::fromJson(bytesOf(prefsPath(dir))).object().value("k"),
                 QJsonValue("v"));
    }
};

QTEST_GUILESS_MAIN(PreferenceStoreTest)
#include "preference_store_test.moc"

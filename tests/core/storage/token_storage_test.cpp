#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "core/storage/preference_store.h"
#include "core/storage/secret_protector.h"
#include "core/storage/token_storage.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

std::shared_ptr<SecretProtector> protector(char fill = '\x11') {
    return std::make_shared<AesGcmProtector>(QByteArray(AesGcmProtector::kKeySize, fill));
}

QByteArray fileBytes(const std::shared_ptr<PreferenceStore>& store) {
    QFile f(store->filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& dir, const QByteArray& bytes) {
    QFile f(dir + "/" + PreferenceStore::kFileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A JWT-like access token and a hex refresh token, as an older build stored them.
const QString kAccess = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3In0.c2lnbmF0dXJl");
const QString kRefresh =
    QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

}  // namespace

class TokenStorageTest : public QObject {
    Q_OBJECT
private slots:
    void tokensNeverReachTheFileInPlainText() {
        QTemporaryDir dir;
        auto store = PreferenceStore::open(dir.path());
        store->setSecretProtector(protector());
        TokenStorage storage(store);
        QVERIFY(!test::runVoid(storage.save(kAccess, kRefresh)));
        QCOMPARE(storage.accessToken(), kAccess);
        QCOMPARE(storage.refreshToken(), kRefresh);

        const QByteArray bytes = fileBytes(store);
        QVERIFY(bytes.contains("accessToken"));
        QVERIFY(!bytes.contains(kAccess.toUtf8()));
        QVERIFY(!bytes.contains(kRefresh.toUtf8()));
        QVERIFY(!bytes.contains("c2lnbmF0dXJl"));

        // The next run, with the same key, reads them back.
        auto reopened = PreferenceStore::open(dir.path());
        TokenStorage again(reopened, protector());
        QCOMPARE(again.accessToken(), kAccess);
        QCOMPARE(again.refreshToken(), kRefresh);
    }

    void plainValuesOfAnOlderBuildAreReadAndProtected() {
        QTemporaryDir dir;
        writeFile(dir.path(), QJsonDocument(QJsonObject{{"accessToken", kAccess},
                                                        {"refreshToken", kRefresh},
                                                        {"deviceId", "qt-old"}})
                                  .toJson());
        auto store = PreferenceStore::open(dir.path());
        TokenStorage storage(store, protector());
        QCOMPARE(storage.accessToken(), kAccess);
        QCOMPARE(storage.refreshToken(), kRefresh);
        QVERIFY(!fileBytes(store).contains(kAccess.toUtf8()));
        QVERIFY(!fileBytes(store).contains(kRefresh.toUtf8()));

        // A save keeping the refresh token leaves it protected too.
        QVERIFY(!test::runVoid(storage.save("next-access", std::nullopt)));
        QCOMPARE(storage.refreshToken(), kRefresh);
        QVERIFY(!fileBytes(store).contains(kRefresh.toUtf8()));
        QVERIFY(!fileBytes(store).contains("next-access"));
        QCOMPARE(storage.deviceId(), QStringLiteral("qt-old"));
    }

    // The key is recorded as held by a keychain that does not answer this
    // run (no protector), or a different key was made meanwhile.
    void sealedValuesWithoutTheirKeyReadAsMissingAndStayInTheFile_data() {
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("no key") << false;
        QTest::newRow("another key") << true;
    }
    void sealedValuesWithoutTheirKeyReadAsMissingAndStayInTheFile() {
        QFETCH(bool, otherKey);
        QTemporaryDir dir;
        {
            TokenStorage first(PreferenceStore::open(dir.path()), protector('\x11'));
            QVERIFY(!test::runVoid(first.save(kAccess, kRefresh)));
        }
        auto store = PreferenceStore::open(dir.path());
        const QByteArray before = fileBytes(store);
        TokenStorage storage(store, otherKey ? protector('\x22') : nullptr);
        QVERIFY(!storage.accessToken());
        QVERIFY(!storage.refreshToken());
        QCOMPARE(fileBytes(store), before);

        // A later run that has the key again finds the session.
        TokenStorage later(PreferenceStore::open(dir.path()), protector('\x11'));
        QCOMPARE(later.accessToken(), kAccess);
        QCOMPARE(later.refreshToken(), kRefresh);
    }

    void plainValuesOfAnOlderBuildAreReadEvenWithoutAKey() {
        QTemporaryDir dir;
        writeFile(dir.path(),
                  QJsonDocument(QJsonObject{{"accessToken", kAccess}, {"refreshToken", kRefresh}})
                      .toJson());
        TokenStorage storage(PreferenceStore::open(dir.path()), nullptr);
        QCOMPARE(storage.accessToken(), kAccess);
        QCOMPARE(storage.refreshToken(), kRefresh);
    }

    void withoutAKeyTokensStayInMemoryOnly() {
        QTemporaryDir dir;
        auto store = PreferenceStore::open(dir.path());
        TokenStorage storage(store);  // no protector attached
        QVERIFY(!test::runVoid(storage.save(kAccess, kRefresh)));
        QCOMPARE(storage.accessToken(), kAccess);
        QCOMPARE(storage.refreshToken(), kRefresh);
        QVERIFY(!store->contains(TokenStorage::accessTokenKey));
        QVERIFY(!fileBytes(store).contains(kAccess.toUtf8()));
        TokenStorage nextRun(PreferenceStore::open(dir.path()));
        QVERIFY(!nextRun.accessToken());
        QVERIFY(!test::runVoid(storage.clear()));
        QVERIFY(!storage.accessToken());
    }

    void saveWithoutRefreshTokenKeepsTheOldOne() {
        TokenStorage storage(PreferenceStore::inMemory(), protector());
        QVERIFY(!test::runVoid(storage.save("a1", "r1")));
        QVERIFY(!test::runVoid(storage.save("a2", std::nullopt)));
        QCOMPARE(storage.accessToken(), QStringLiteral("a2"));
        QCOMPARE(storage.refreshToken(), QStringLiteral("r1"));
        QVERIFY(!test::runVoid(storage.save("a3", QString(""))));
        QCOMPARE(storage.refreshToken(), QStringLiteral(""));
    }

    void clearKeepsTheDeviceIdentifier() {
        QTemporaryDir dir;
        auto store = PreferenceStore::open(dir.path());
        TokenStorage storage(store, protector());
        const QString id = storage.deviceId();
        QVERIFY2(QRegularExpression("^qt-[0-9a-f]{32}$").match(id).hasMatch(), qPrintable(id));
        QCOMPARE(storage.deviceId(), id);
        QVERIFY(!test::runVoid(storage.save("a", "r")));
        QVERIFY(!test::runVoid(storage.saveUser(QJsonObject{{"id", "7"}})));
        QVERIFY(!test::runVoid(storage.clear()));
        QVERIFY(!storage.accessToken());
        QVERIFY(!storage.refreshToken());
        QVERIFY(!storage.cachedUser());
        QCOMPARE(storage.deviceId(), id);
        QCOMPARE(TokenStorage(PreferenceStore::open(dir.path()), protector()).deviceId(), id);
        // Another installation gets another identifier.
        QVERIFY(TokenStorage(PreferenceStore::inMemory()).deviceId() != id);
    }

    void cachedUser_data() {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << QJsonValue() << false;
        QTest::newRow("empty") << QJsonValue("") << false;
        QTest::newRow("not JSON") << QJsonValue("{oops") << false;
        QTest::newRow("a list") << QJsonValue("[1]") << false;
        QTest::newRow("a number") << QJsonValue("5") << false;
        QTest::newRow("not text") << QJsonValue(QJsonObject{{"id", "1"}}) << false;
        QTest::newRow("an object") << QJsonValue(R"({"id":"1","nickname":"岚"})") << true;
    }
    void cachedUser() {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, present);
        auto store = PreferenceStore::inMemory();
        if (!stored.isUndefined() && !stored.isNull()) {
            store->setValue(TokenStorage::cachedUserKey, stored);
        }
        TokenStorage storage(store);
        QCOMPARE(storage.cachedUser().has_value(), present);
    }

    void savedUserRoundTrips() {
        TokenStorage storage(PreferenceStore::inMemory());
        const QJsonObject user{{"id", "1"}, {"nickname", "岚舟"}, {"vip", true}};
        QVERIFY(!test::runVoid(storage.saveUser(user)));
        QCOMPARE(storage.cachedUser(), user);
    }
};

QTEST_GUILESS_MAIN(TokenStorageTest)
#include "token_storage_test.moc"

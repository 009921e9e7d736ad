#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "core/async/deferred.h"
#include "core/async/manual_clock.h"
#include "core/storage/secret_protector.h"
#include "core/storage/secret_store.h"
#include "core/storage/token_protection.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// A secret store that answers as told: a working store, one that is not
// there, or one whose calls never come back.
class FakeSecretStore final : public SecretStore {
public:
    enum class Mode { working, unavailable, hanging };
    explicit FakeSecretStore(Mode mode) : mode(mode) {}
    ~FakeSecretStore() override {
        // Let calls left hanging finish, so that nothing outlives the test.
        for (auto& d : _hung) d.resolve(SecretLookup{});
        for (auto& d : _hungWrites) d.resolve(false);
    }

    QCoro::Task<SecretLookup> read(QString key) override {
        ++reads;
        if (mode == Mode::hanging) {
            Deferred<SecretLookup> never;
            _hung.push_back(never);
            co_return co_await never;
        }
        if (mode == Mode::unavailable) co_return SecretLookup{};
        if (!entries.contains(key)) co_return SecretLookup{SecretLookup::Status::notFound, {}};
        co_return SecretLookup{SecretLookup::Status::found, entries.value(key)};
    }
    QCoro::Task<bool> write(QString key, QByteArray data) override {
        ++writes;
        if (mode == Mode::hanging) {
            Deferred<bool> never;
            _hungWrites.push_back(never);
            co_return co_await never;
        }
        if (mode == Mode::unavailable) co_return false;
        entries.insert(key, data);
        co_return true;
    }

    Mode mode;
    QHash<QString, QByteArray> entries;
    int reads = 0;
    int writes = 0;

private:
    std::vector<Deferred<SecretLookup>> _hung;
    std::vector<Deferred<bool>> _hungWrites;
};

QJsonObject keyRecord(const QString& dir) {
    QFile f(dir + "/" + TokenProtection::kKeyFileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

std::shared_ptr<SecretProtector> load(const QString& dir, std::shared_ptr<FakeSecretStore> store,
                                      Clock& clock) {
    return *test::run(TokenProtection::load(dir, store, clock)).value;
}

// True when both protectors hold the same key.
bool sameKey(const std::shared_ptr<SecretProtector>& a, const std::shared_ptr<SecretProtector>& b) {
    const auto sealed = a->protect(QStringLiteral("probe"));
    return sealed && b->unprotect(*sealed) == QStringLiteral("probe");
}

}  // namespace

class TokenProtectionTest : public QObject {
    Q_OBJECT
private slots:
    void protectsWithFreshNoncesAndRejectsWhatItDidNotMake() {
        AesGcmProtector p(QByteArray(32, '\x01'));
        const auto a = p.protect(QStringLiteral("令牌-token"));
        const auto b = p.protect(QStringLiteral("令牌-token"));
        QVERIFY(a && b);
        QVERIFY(*a != *b);
        QCOMPARE(p.unprotect(*a), QStringLiteral("令牌-token"));
        QCOMPARE(p.unprotect(*p.protect(QString())), QString(""));

        QByteArray altered = QByteArray::fromBase64(a->toLatin1());
        altered[altered.size() - 20] = char(altered[altered.size() - 20] ^ 1);
        QVERIFY(!p.unprotect(QString::fromLatin1(altered.toBase64())));
        QVERIFY(!AesGcmProtector(QByteArray(32, '\x02')).unprotect(*a));
        QVERIFY(!p.unprotect(QStringLiteral("eyJhbGciOi.plain.jwt")));
        QVERIFY(!p.unprotect(QStringLiteral("deadbeef")));
        QVERIFY(!p.unprotect(QString()));

        // The sealed form is known without the key; old plain tokens never have it.
        QVERIFY(AesGcmProtector::isSealed(*a));
        QVERIFY(AesGcmProtector::isSealed(QString::fromLatin1(altered.toBase64())));
        QVERIFY(!AesGcmProtector::isSealed(QStringLiteral("eyJhbGciOi.plain.jwt")));
        QVERIFY(!AesGcmProtector::isSealed(
            QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")));
        QVERIFY(!AesGcmProtector::isSealed(QString::fromLatin1(QByteArray(40, '\x02').toBase64())));
        QVERIFY(!AesGcmProtector::isSealed(QString::fromLatin1(QByteArray(20, '\x01').toBase64())));
    }

    void keyIsMadeInAWorkingKeychainAndFoundThereAgain() {
        QTemporaryDir dir;
        ManualClock clock;
        auto keychain = std::make_shared<FakeSecretStore>(FakeSecretStore::Mode::working);
        auto first = load(dir.path(), keychain, clock);
        QVERIFY(first);
        QCOMPARE(keychain->writes, 1);
        QCOMPARE(keychain->entries.value(TokenProtection::kSecretKey).size(), 32);
        QCOMPARE(keyRecord(dir.path()).value("location").toString(), QStringLiteral("keychain"));
        QVERIFY(!keyRecord(dir.path()).contains("key"));

        auto second = load(dir.path(), keychain, clock);
        QCOMPARE(keychain->writes, 1);
        QVERIFY(sameKey(first, second));
    }

    void withoutAKeychainTheKeyLivesInAPrivateFileAndStaysThere() {
        QTemporaryDir dir;
        ManualClock clock;
        auto absent = std::make_shared<FakeSecretStore>(FakeSecretStore::Mode::unavailable);
        auto first = load(dir.path(), absent, clock);
        QVERIFY(first);
        const QString path = dir.path() + "/" + TokenProtection::kKeyFileName;
        const QFileDevice::Permissions perms = QFile::permissions(path);
        QVERIFY(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther)));
        QCOMPARE(keyRecord(dir.path()).value("location").toString(), QStringLiteral("file"));

        // A keychain that works later is not consulted: the key is where it was put.
        auto later = std::make_shared<FakeSecretStore>(FakeSecretStore::Mode::working);
        auto second = load(dir.path(), later, clock);
        QCOMPARE(later->reads, 0);
        QVERIFY(sameKey(first, second));
    }

    void hangingKeychainCountsAsNoneAfterTheTimeLimit() {
        QTemporaryDir dir;
        ManualClock clock;
        auto hanging = std::make_shared<FakeSecretStore>(FakeSecretStore::Mode::hanging);
        auto out = std::make_shared<std::optional<std::shared_ptr<SecretProtector>>>();
        auto task = [](QString d, std::shared_ptr<FakeSecretStore> s, Clock* c,
                       std::shared_ptr<std::optional<std::shared_ptr<SecretProtector>>> o)
            -> QCoro::Task<> { *o = co_await TokenProtection::load(d, s, *c); };
        auto running = task(dir.path(), hanging, &clock, out);
        clock.advance(TokenProtection::kSecretStoreTimeoutMs - 1);
        QVERIFY(!out->has_value());
        clock.advance(1);
        QVERIFY(out->has_value());
        QVERIFY(**out);
        QCOMPARE(keyRecord(dir.path()).value("location").toString(), QStringLiteral("file"));
    }

    void keyRecordedInAKeychainThatIsGoneMeansNoKey() {
        QTemporaryDir dir;
        ManualClock clock;
        auto keychain = std::make_shared<FakeSecretStore>(FakeSecretStore::Mode::working);
        QVERIFY(load(dir.path(), keychain, clock));
        keychain->mode = FakeSecretStore::Mode::unavailable;
        QVERIFY(!load(dir.path(), keychain, clock));
        // Nothing was moved: when the keychain answers again, the key is there.
        QCOMPARE(keyRecord(dir.path()).value("location").toString(), QStringLiteral("keychain"));
    }

    void keyLostFromTheKeychainIsReplaced() {
        QTemporaryDir dir;
        ManualClock clock;
        auto keychain = std::make_shared<FakeSecretStore>(FakeSecretStore::Mode::working);
        auto first = load(dir.path(), keychain, clock);
        keychain->entries.clear();
        auto second = load(dir.path(), keychain, clock);
        QVERIFY(second);
        QVERIFY(!sameKey(first, second));
        QCOMPARE(keychain->entries.value(TokenProtection::kSecretKey).size(), 32);
    }
};

QTEST_GUILESS_MAIN(TokenProtectionTest)
#include "token_protection_test.moc"

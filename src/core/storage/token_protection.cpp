/*
 * Finds the master key for the session tokens, or makes one, and wraps it in a protector. A small
 * JSON record in the support directory says whether the key sits in the keychain or in the record
 * itself, and loadKey() uses it to decide where to look and whether a new key may be made.
 * Keychain calls go through bounded(), which turns a failure or a timeout into none. A new key is
 * handed out only once it has been stored; otherwise the result is a null protector.
 */
#include "core/storage/token_protection.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async/clock.h"
#include "core/async/deferred.h"
#include "core/async/task.h"
#include "core/storage/keychain_secret_store.h"
#include "core/storage/secret_protector.h"
#include "core/storage/secret_store.h"
#include "core/utils/log_categories.h"

namespace talvek {

namespace {

enum class KeyLocation { none, keychain, file };

struct KeyRecord {
    KeyLocation location = KeyLocation::none;
    QByteArray key;  // file location only
};

QString keyFilePath(const QString& dir) {
    return QDir(dir).filePath(QString::fromLatin1(TokenProtection::kKeyFileName));
}

// A missing or unreadable file, broken JSON and an unknown location all give `none`. The key's
// length is not checked here, and base64 decoding skips bad characters, so the caller must test
// the size.
KeyRecord readKeyRecord(const QString& dir) {
    QFile file(keyFilePath(dir));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    KeyRecord r;
    const QString where = o.value(QLatin1String("location")).toString();
    if (where == QLatin1String("keychain")) r.location = KeyLocation::keychain;
    if (where == QLatin1String("file")) {
        r.location = KeyLocation::file;
        r.key = QByteArray::fromBase64(o.value(QLatin1String("key")).toString().toLatin1());
    }
    return r;
}

// `key` is ignored for the keychain location, so the record then holds no secret. QSaveFile
// replaces the old record only in commit(), which also returns false when the write before it
// failed.
bool writeKeyRecord(const QString& dir, KeyLocation location, const QByteArray& key) {
    QDir().mkpath(dir);
    QJsonObject o;
    if (location == KeyLocation::keychain) {
        o.insert(QLatin1String("location"), QLatin1String("keychain"));
    } else {
        o.insert(QLatin1String("location"), QLatin1String("file"));
        o.insert(QLatin1String("key"), QString::fromLatin1(key.toBase64()));
    }
    QSaveFile file(keyFilePath(dir));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Readable by this user only, before any byte of the key is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return file.commit();
}

// Runs detached and may outlast the bounded() call that started it, so it takes the task and the
// Deferred by value. An exception resolves to none, so the waiter need not sit out the time limit.
template <typename T>
QCoro::Task<> forwardInto(QCoro::Task<T> task, Deferred<std::optional<T>> into) {
    try {
        T value = co_await std::move(task);
        into.resolve(std::optional<T>(std::move(value)));
    } catch (const std::exception& e) {
        qCDebug(lcNetwork) << "secret store call failed:" << e.what();
        into.resolve(std::nullopt);
    }
}

// The task's result, or none when it fails or takes longer than `ms`.
template <typename T>
QCoro::Task<std::optional<T>> bounded(QCoro::Task<T> task, Clock& clock, qint64 ms) {
    Deferred<std::optional<T>> result;
    detach(forwardInto(std::move(task), result), lcNetwork);
    Timer limit =
        clock.singleShot(ms, nullptr, [result]() mutable { result.resolve(std::nullopt); });
    std::optional<T> value = co_await result;
    co_return value;
}

std::shared_ptr<SecretProtector> protectorFor(const QByteArray& key) {
    return std::make_shared<AesGcmProtector>(key);
}

// Takes `dir` and `secrets` by value because they must survive the suspensions. `clock` is a
// reference and has to outlive the task.
QCoro::Task<std::shared_ptr<SecretProtector>> loadKey(QString dir,
                                                      std::shared_ptr<SecretStore> secrets,
                                                      Clock& clock, qint64 timeoutMs) {
    const KeyRecord record = readKeyRecord(dir);
    // A usable key file settles the matter without asking the keychain. With a damaged one, say a
    // key of 20 bytes, the keychain is skipped as well and a new file key is made below; values
    // sealed under the old key then no longer open.
    if (record.location == KeyLocation::file && record.key.size() == AesGcmProtector::kKeySize) {
        co_return protectorFor(record.key);
    }
    const QString name = QString::fromLatin1(TokenProtection::kSecretKey);
    if (record.location != KeyLocation::file) {
        const std::optional<SecretLookup> lookup =
            co_await bounded(secrets->read(name), clock, timeoutMs);
        const auto status = lookup ? lookup->status : SecretLookup::Status::unavailable;
        if (status == SecretLookup::Status::found &&
            lookup->data.size() == AesGcmProtector::kKeySize) {
            // Recorded so that a later run in which the keychain is silent does without a key
            // instead of making a second one in the file.
            if (record.location != KeyLocation::keychain) {
                writeKeyRecord(dir, KeyLocation::keychain, {});
            }
            co_return protectorFor(lookup->data);
        }
        // Reached with no entry, or with one of the wrong size, which the new key replaces.
        if (status != SecretLookup::Status::unavailable) {
            // The keychain works but holds no usable key: make one there.
            const QByteArray key = secureRandomBytes(AesGcmProtector::kKeySize);
            // A write that fails or times out falls through to the key file, with another new key.
            // The record then says `file`, so later runs do not look at an entry that was stored
            // late.
            const std::optional<bool> stored =
                co_await bounded(secrets->write(name, key), clock, timeoutMs);
            if (stored.value_or(false)) {
                // Without the record a later run still finds the key there.
                writeKeyRecord(dir, KeyLocation::keychain, {});
                co_return protectorFor(key);
            }
        } else if (record.location == KeyLocation::keychain) {
            // The key is in a keychain that does not answer now. A new key
            // elsewhere would orphan it; do without one for this run.
            co_return std::shared_ptr<SecretProtector>();
        }
    }
    // No keychain here (or the recorded key file is damaged): keep the key
    // in a file only this user can read.
    const QByteArray key = secureRandomBytes(AesGcmProtector::kKeySize);
    // A key that could not be saved is dropped: tokens sealed under it could not be opened by the
    // next run.
    if (!writeKeyRecord(dir, KeyLocation::file, key)) co_return std::shared_ptr<SecretProtector>();
    co_return protectorFor(key);
}

}  // namespace

QCoro::Task<std::shared_ptr<SecretProtector>> TokenProtection::load(
    QString appSupportDir, std::shared_ptr<SecretStore> secrets, Clock& clock, qint64 timeoutMs) {
    try {
        // Awaited inside the try, since returning the task itself would let its exceptions pass
        // the catch.
        std::shared_ptr<SecretProtector> protector =
            co_await loadKey(appSupportDir, secrets, clock, timeoutMs);
        co_return protector;
    } catch (const std::exception& e) {
        qCDebug(lcNetwork) << "no token key this run:" << e.what();
        co_return std::shared_ptr<SecretProtector>();
    }
}

std::shared_ptr<SecretProtector> TokenProtection::openBlocking(const QString& appSupportDir) {
    auto secrets = std::make_shared<KeychainSecretStore>(QString::fromLatin1(kSecretService));
    // At worst a read and then a write each use nearly the full 3000 ms, so startup can wait about
    // six seconds.
    return QCoro::waitFor(load(appSupportDir, secrets, Clock::system()));
}

}  // namespace talvek

#include "core/storage/token_storage.h"

#include <QJsonDocument>

#include "core/storage/preference_store.h"
#include "core/storage/secret_protector.h"

namespace talvek {

namespace {
// The lower-case name of the client's toolkit.
const QString kDeviceIdPrefix = QStringLiteral("qt-");
}  // namespace

TokenStorage::TokenStorage(std::shared_ptr<PreferenceStore> store)
    : TokenStorage(store, store->secretProtector()) {}

TokenStorage::TokenStorage(std::shared_ptr<PreferenceStore> store,
                           std::shared_ptr<SecretProtector> protector)
    : _store(std::move(store)), _protector(std::move(protector)) {
    // Plain values left by an older build are protected now rather than at
    // the next renewal, so they do not linger in the file.
    if (!_protector) return;
    for (const QString& key : {accessTokenKey, refreshTokenKey}) {
        const QString stored = _store->string(key);
        if (!stored.isNull() && !AesGcmProtector::isSealed(stored)) writeToken(key, stored);
    }
}

std::optional<QString> TokenStorage::readToken(const QString& key) const {
    if (auto it = _unprotected.find(key); it != _unprotected.end()) return it.value();
    QString stored = _store->string(key);
    if (stored.isNull()) return std::nullopt;
    if (_protector) {
        if (auto plain = _protector->unprotect(stored)) return plain;
    }
    // Sealed under a key not at hand: used as a token it would only draw
    // refusals, and a refusal clears the session that a later run could open.
    if (AesGcmProtector::isSealed(stored)) return std::nullopt;
    return stored;
}

void TokenStorage::writeToken(const QString& key, const QString& value) {
    if (_protector) {
        if (auto sealed = _protector->protect(value)) {
            _unprotected.remove(key);
            _store->setValue(key, *sealed);
            return;
        }
    }
    _unprotected.insert(key, value);
    _store->remove(key);
}

void TokenStorage::removeToken(const QString& key) {
    _unprotected.remove(key);
    _store->remove(key);
}

std::optional<QString> TokenStorage::accessToken() const {
    return readToken(accessTokenKey);
}

std::optional<QString> TokenStorage::refreshToken() const {
    return readToken(refreshTokenKey);
}

QCoro::Task<> TokenStorage::save(QString accessToken, std::optional<QString> refreshToken) {
    writeToken(accessTokenKey, accessToken);
    if (refreshToken) writeToken(refreshTokenKey, *refreshToken);
    co_return;
}

QCoro::Task<> TokenStorage::clear() {
    removeToken(accessTokenKey);
    removeToken(refreshTokenKey);
    _store->remove(cachedUserKey);
    co_return;
}

QString TokenStorage::deviceId() {
    QString stored = _store->string(deviceIdKey);
    if (!stored.isEmpty()) return stored;
    QString made = kDeviceIdPrefix + QString::fromLatin1(secureRandomBytes(16).toHex());
    _store->setValue(deviceIdKey, made);
    return made;
}

QCoro::Task<> TokenStorage::saveUser(QJsonObject user) {
    _store->setValue(cachedUserKey,
                     QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    co_return;
}

std::optional<QJsonObject> TokenStorage::cachedUser() const {
    const QString text = _store->string(cachedUserKey);
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace talvek

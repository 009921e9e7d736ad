#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace talvek {

class PreferenceStore;
class SecretProtector;

// The session's tokens, the cached profile of the signed-in user and the
// device identifier, kept in the preference store.
//
// Token values are never written in plain text: each is stored protected
// by the store's SecretProtector. A plain value (written by an older build)
// is read as it stands and rewritten protected at once. A sealed value that
// the key at hand cannot open (no key this run: a keychain still locked)
// reads as missing and is left in the file as it is, so a later run with the
// key still finds the session. Without a protector new tokens are kept in
// memory only, so the user signs in again next run.
class TokenStorage {
public:
    static inline const QString accessTokenKey = QStringLiteral("accessToken");
    static inline const QString refreshTokenKey = QStringLiteral("refreshToken");
    static inline const QString cachedUserKey = QStringLiteral("cachedUser");
    static inline const QString deviceIdKey = QStringLiteral("deviceId");

    // Uses the protector attached to `store`.
    explicit TokenStorage(std::shared_ptr<PreferenceStore> store);
    TokenStorage(std::shared_ptr<PreferenceStore> store,
                 std::shared_ptr<SecretProtector> protector);

    std::optional<QString> accessToken() const;
    std::optional<QString> refreshToken() const;

    // Stores the access token, and the refresh token only when one is given
    // (an empty text is stored as given).
    QCoro::Task<> save(QString accessToken, std::optional<QString> refreshToken);
    // Removes the access token, then the refresh token, then the cached user.
    // The device identifier stays.
    QCoro::Task<> clear();

    // The identifier of this installation (per instance slot): "qt-" and 32
    // lowercase hex digits from a secure random source; made and stored on
    // first use, then never changed.
    QString deviceId();

    QCoro::Task<> saveUser(QJsonObject user);
    // The stored user object, or none when missing, empty, not JSON or not
    // an object.
    std::optional<QJsonObject> cachedUser() const;

private:
    std::optional<QString> readToken(const QString& key) const;
    void writeToken(const QString& key, const QString& value);
    void removeToken(const QString& key);

    std::shared_ptr<PreferenceStore> _store;
    std::shared_ptr<SecretProtector> _protector;
    // Tokens that could not be protected, kept for this run only.
    QHash<QString, QString> _unprotected;
};

}  // namespace talvek

#pragma once

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace talvek {

class Clock;
class SecretProtector;
class SecretStore;

// Where the per-user master key that protects the session tokens lives.
//
// The key is 32 random bytes. It is kept in the platform's secret store
// when one answers in time; otherwise in `token-key.json` (mode 0600) in the
// application-support directory. That file also records which of the two
// holds the key, so later runs look in the same place.
struct TokenProtection {
    static constexpr const char* kKeyFileName = "token-key.json";
    static constexpr const char* kSecretService = "talvek";
    static constexpr const char* kSecretKey = "token-master-key";
    // How long one secret-store call may take before the store counts as
    // absent (a locked or missing session bus can hang a call for ever).
    static constexpr qint64 kSecretStoreTimeoutMs = 3000;

    // Finds or makes the master key and returns its protector, or null when
    // no key can be had (the tokens then live in memory only and the user
    // signs in again next time). Never throws.
    static QCoro::Task<std::shared_ptr<SecretProtector>> load(
        QString appSupportDir, std::shared_ptr<SecretStore> secrets, Clock& clock,
        qint64 timeoutMs = kSecretStoreTimeoutMs);

    // For main(), once, before the window's event loop runs: load() over the
    // platform keychain, waited for in a local event loop. Blocking here is
    // acceptable only because nothing is on screen yet, and each keychain
    // call is bounded by kSecretStoreTimeoutMs.
    static std::shared_ptr<SecretProtector> openBlocking(const QString& appSupportDir);
};

}  // namespace talvek

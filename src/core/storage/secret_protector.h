#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace talvek {

// Keeps secrets (the session tokens) unreadable in the preference file.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected form of `plain`, as text fit for the preference file, or
    // none when it cannot be protected.
    virtual std::optional<QString> protect(const QString& plain) const = 0;
    // The plain value, or none when `stored` is not something this
    // protector made (an old plain value, or one made under another key).
    virtual std::optional<QString> unprotect(const QString& stored) const = 0;
};

// AES-256-GCM under a 32-byte master key. The stored text is base64 of a
// version byte, a fresh random 12-byte nonce, the ciphertext and the 16-byte
// tag; the version byte is authenticated too.
class AesGcmProtector final : public SecretProtector {
public:
    static constexpr int kKeySize = 32;
    static constexpr char kVersion = 1;

    // `key` must hold kKeySize bytes.
    explicit AesGcmProtector(QByteArray key);

    std::optional<QString> protect(const QString& plain) const override;
    std::optional<QString> unprotect(const QString& stored) const override;

    // True when `stored` has the form of a value this class makes, under any
    // key: strict base64 of the version byte, a nonce and a tag at least. A
    // value of that form is a sealed secret, never an old plain one (tokens
    // are JWTs or hex, which never decode to it).
    static bool isSealed(const QString& stored);

private:
    QByteArray _key;
};

// `count` bytes from the operating system's cryptographically secure source.
QByteArray secureRandomBytes(int count);

}  // namespace talvek

/*
 * Seals texts with AES-256-GCM through OpenSSL's EVP calls, opens them again, and supplies random
 * bytes for nonces and new keys. protect() joins version, nonce, ciphertext and tag and encodes
 * them as base64; unprotect() cuts the same block apart at fixed offsets. Both it and isSealed()
 * go through sealedBytes(), which checks the form without needing a key. Sealing and opening
 * report failure as none.
 */
#include "core/storage/secret_protector.h"

#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace talvek {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Frees the context on every return path. Copying is deleted because two owners would free the
// same pointer. ctx is null when allocation fails, so it is tested before use.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}
unsigned char* bytes(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}

// The decoded bytes of a value of the sealed form, or none.
std::optional<QByteArray> sealedBytes(const QString& stored) {
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The size test comes first so that at(0) has a byte to read. The minimum, 1 + 12 + 16 = 29
    // bytes, is what an empty text seals to.
    if (!decoded || decoded.decoded.size() < 1 + kNonceSize + kTagSize ||
        decoded.decoded.at(0) != AesGcmProtector::kVersion) {
        return std::nullopt;
    }
    return decoded.decoded;
}

}  // namespace

QByteArray secureRandomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytes(out), count) != 1) {
        // OpenSSL's generator failed to seed: the system source is just as
        // sound.
        QRandomGenerator::system()->generate(out.begin(), out.end());
    }
    return out;
}

AesGcmProtector::AesGcmProtector(QByteArray key) : _key(std::move(key)) {}

std::optional<QString> AesGcmProtector::protect(const QString& plain) const {
    // OpenSSL reads 32 bytes from the key pointer whatever the array's length, so any other size
    // must stop here.
    if (_key.size() != kKeySize) return std::nullopt;
    const QByteArray message = plain.toUtf8();
    const QByteArray version(1, kVersion);
    // GCM breaks down when a nonce repeats under one key, so each call draws a new one.
    const QByteArray nonce = secureRandomBytes(kNonceSize);
    QByteArray cipher(message.size(), Qt::Uninitialized);
    QByteArray tag(kTagSize, Qt::Uninitialized);
    CipherContext c;
    int len = 0;
    int total = 0;
    // The order matters: cipher, then nonce length, then key and nonce. The update with a null
    // output feeds in the version byte as authenticated data, not as text to encrypt.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes(_key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(version), version.size()) != 1 ||
        EVP_EncryptUpdate(c.ctx, bytes(cipher), &len, bytes(message), message.size()) != 1) {
        return std::nullopt;
    }
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, bytes(cipher) + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
        return std::nullopt;
    }
    cipher.truncate(total + len);
    return QString::fromLatin1((version + nonce + cipher + tag).toBase64());
}

std::optional<QString> AesGcmProtector::unprotect(const QString& stored) const {
    if (_key.size() != kKeySize) return std::nullopt;
    const std::optional<QByteArray> sealed = sealedBytes(stored);
    if (!sealed) return std::nullopt;
    const QByteArray& blob = *sealed;
    const QByteArray version = blob.left(1);
    const QByteArray nonce = blob.mid(1, kNonceSize);
    // Five bytes of text make a block of 34, and 34 - 1 - 12 - 16 gives the 5 back. sealedBytes()
    // guarantees at least 29, so the length cannot turn negative, which mid() would take as "to
    // the end".
    const QByteArray cipher = blob.mid(1 + kNonceSize, blob.size() - 1 - kNonceSize - kTagSize);
    QByteArray tag = blob.right(kTagSize);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    CipherContext c;
    int len = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes(_key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(version), version.size()) != 1 ||
        EVP_DecryptUpdate(c.ctx, bytes(plain), &len, bytes(cipher), cipher.size()) != 1) {
        return std::nullopt;
    }
    const int total = len;
    // The final call compares the tag, so the tag is set before it, and `plain` must not be used
    // until it succeeds.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, bytes(plain) + total, &len) != 1) {
        return std::nullopt;  // wrong key or altered value
    }
    plain.truncate(total + len);
    return QString::fromUtf8(plain);
}

bool AesGcmProtector::isSealed(const QString& stored) {
    return sealedBytes(stored).has_value();
}

}  // namespace talvek

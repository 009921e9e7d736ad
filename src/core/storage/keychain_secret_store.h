#pragma once

#include "core/storage/secret_store.h"

namespace talvek {

// SecretStore over QtKeychain. Every error other than "entry not found"
// counts as "no keychain here".
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);
    QCoro::Task<SecretLookup> read(QString key) override;
    QCoro::Task<bool> write(QString key, QByteArray data) override;

private:
    QString _service;
};

}  // namespace talvek

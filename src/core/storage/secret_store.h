#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace talvek {

// The answer of a secret store to a lookup.
struct SecretLookup {
    enum class Status {
        found,
        notFound,     // the store works and holds no such entry
        unavailable,  // no store here, access refused, or any other error
    };
    Status status = Status::unavailable;
    QByteArray data;
};

// The platform's secret store (Secret Service, KWallet, Windows credential
// store), behind an interface so that tests use a fake. Calls may take long
// or never answer; callers bound them with a time limit.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<SecretLookup> read(QString key) = 0;
    // True when the entry was stored.
    virtual QCoro::Task<bool> write(QString key, QByteArray data) = 0;
};

}  // namespace talvek

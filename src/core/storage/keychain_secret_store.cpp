/*
 * Wraps each keychain access in a job and a Deferred: the finished handler resolves the Deferred,
 * and the coroutine waiting on it returns the outcome. Reads tell a missing entry apart from other
 * errors, while writes only report success or failure.
 */
#include "core/storage/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include "core/async/deferred.h"

namespace talvek {

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

QCoro::Task<SecretLookup> KeychainSecretStore::read(QString key) {
    // The job deletes itself once finished; a job that never finishes (a
    // hung session bus) is abandoned by the caller's time limit.
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    Deferred<SecretLookup> done;
    // Connected before start(), so the result cannot be missed. An error other than EntryNotFound
    // leaves the status at its initial value.
    QObject::connect(job, &QKeychain::Job::finished, job, [done, job]() mutable {
        SecretLookup lookup;
        if (job->error() == QKeychain::NoError) {
            lookup.status = SecretLookup::Status::found;
            lookup.data = job->binaryData();
        } else if (job->error() == QKeychain::EntryNotFound) {
            lookup.status = SecretLookup::Status::notFound;
        }
        done.resolve(lookup);
    });
    job->start();
    co_return co_await done;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QByteArray data) {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setBinaryData(data);
    Deferred<bool> done;
    // Every error, whatever its kind, becomes false.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done, job]() mutable { done.resolve(job->error() == QKeychain::NoError); });
    job->start();
    co_return co_await done;
}

}  // namespace talvek

#pragma once

// Shared by the service-layer tests: a client over a scripted server, in
// virtual time, and a way to follow a request that is still out.

#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "core/storage/secret_protector.h"
#include "core/storage/token_storage.h"
#include "core/utils/log_categories.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

namespace talvek::test {

// A task started now and followed to its end without blocking the test.
template <typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : _out(std::make_shared<std::optional<Outcome<T>>>()) {
        detach(follow(std::move(task), _out), lcNetwork);
    }
    bool done() const { return _out->has_value(); }
    bool waitDone(int ms = 5000) const {
        return QTest::qWaitFor([o = _out] { return o->has_value(); }, ms);
    }
    const Outcome<T>& outcome() const { return **_out; }
    bool ok() const { return done() && outcome().ok(); }
    T value() const { return done() ? outcome().value.value_or(T{}) : T{}; }
    // The display text of what the task threw.
    QString error() const { return done() ? outcome().errorText() : QString(); }

private:
    static QCoro::Task<> follow(QCoro::Task<T> task,
                                std::shared_ptr<std::optional<Outcome<T>>> out) {
        Outcome<T> o;
        try {
            o.value = co_await std::move(task);
        } catch (...) {
            o.error = std::current_exception();
        }
        *out = std::move(o);
    }
    std::shared_ptr<std::optional<Outcome<T>>> _out;
};

// True when what a request threw is an HttpError of this kind (false when it
// succeeded or failed otherwise).
inline bool failedWithKind(std::exception_ptr error, HttpErrorKind kind) {
    const std::optional<HttpError> e = failureAs<HttpError>(error);
    return e && e->failure().kind == kind;
}

inline QByteArray testKey() {
    return QByteArray(AesGcmProtector::kKeySize, '\x2a');
}

// One ApiClient over a scripted server, with its own token storage.
struct ApiFixture {
    ScriptedHttpServer server;
    ManualClock clock;
    std::shared_ptr<PreferenceStore> prefs = PreferenceStore::inMemory();
    std::shared_ptr<TokenStorage> storage =
        std::make_shared<TokenStorage>(prefs, std::make_shared<AesGcmProtector>(testKey()));
    int unauthorized = 0;
    std::unique_ptr<ApiClient> api;

    explicit ApiFixture(std::optional<QString> baseUrl = std::nullopt) {
        api = std::make_unique<ApiClient>([this] { ++unauthorized; }, storage, clock,
                                          baseUrl.value_or(server.baseUrl()));
    }

    void signIn(const QString& access, const QString& refresh) {
        runVoid(storage->save(access, refresh));
        runVoid(storage->saveUser(QJsonObject{{"id", "1"}}));
    }
};

}  // namespace talvek::test

#pragma once

// A scripted stand-in for the privacy calls. Every call is recorded and
// waits until the test resolves or fails its Deferred, so the order of
// answers is chosen by the test.

#include <QJsonObject>
#include <QList>

#include <memory>
#include <stdexcept>

#include "core/async/deferred.h"
#include "data/api/settings_api.h"

namespace talvek::test {

class FakeSettingsApi final : public SettingsApi {
public:
    struct Call {
        QJsonObject changes;  // what an update sent; empty for a read
        Deferred<QJsonObject> result;
    };

    QList<std::shared_ptr<Call>> getCalls;
    QList<std::shared_ptr<Call>> updateCalls;

    QCoro::Task<QJsonObject> getPrivacy() override {
        auto call = std::make_shared<Call>();
        getCalls.append(call);
        co_return co_await call->result;
    }
    QCoro::Task<QJsonObject> updatePrivacy(QJsonObject changes) override {
        auto call = std::make_shared<Call>();
        call->changes = std::move(changes);
        updateCalls.append(call);
        co_return co_await call->result;
    }

    // Ends every call still waiting, so no coroutine is left suspended.
    void failAllPending() {
        const auto error = std::make_exception_ptr(std::runtime_error("test ended"));
        for (const auto& c : std::as_const(getCalls)) c->result.fail(error);
        for (const auto& c : std::as_const(updateCalls)) c->result.fail(error);
    }
};

}  // namespace talvek::test

#pragma once

// A scripted stand-in for the privacy-settings calls. Every call is recorded
// and waits until the test resolves or fails its Deferred, so the test picks
// the order of answers.

#include <QJsonObject>
#include <QList>

#include <exception>
#include <memory>
#include <stdexcept>

#include "core/async/deferred.h"
#include "data/api/settings_api.h"

namespace talvek::test {

class FakeSettingsApi final : public SettingsApi {
public:
    struct Call {
        QJsonObject changes;  // empty for a load
        Deferred<QJsonObject> result;
    };
    QList<std::shared_ptr<Call>> loads;
    QList<std::shared_ptr<Call>> updates;

    QCoro::Task<QJsonObject> getPrivacy() override {
        auto call = std::make_shared<Call>();
        loads << call;
        const Deferred<QJsonObject> answer = call->result;
        co_return co_await answer;
    }
    QCoro::Task<QJsonObject> updatePrivacy(QJsonObject changes) override {
        auto call = std::make_shared<Call>();
        call->changes = changes;
        updates << call;
        const Deferred<QJsonObject> answer = call->result;
        co_return co_await answer;
    }

    // Ends every call still waiting (when the test is over).
    void failAllPending() {
        for (const auto& list : {loads, updates}) {
            for (const auto& call : list) {
                if (!call->result.isReady()) {
                    call->result.fail(std::make_exception_ptr(std::runtime_error("test over")));
                }
            }
        }
    }
};

}  // namespace talvek::test

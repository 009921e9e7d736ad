#pragma once

// A scripted stand-in for the version check: every check is recorded and
// waits until the test resolves or fails its Deferred.

#include <QList>

#include <exception>
#include <stdexcept>

#include "core/async/deferred.h"
#include "features/update/update_service.h"

namespace talvek::test {

class FakeUpdateService final : public UpdateService {
public:
    QList<Deferred<UpdateInfo>> checks;

    QCoro::Task<UpdateInfo> fetch() override {
        Deferred<UpdateInfo> answer;
        checks << answer;
        co_return co_await answer;
    }

    void failAllPending() {
        for (auto& check : checks) {
            if (!check.isReady()) {
                check.fail(std::make_exception_ptr(std::runtime_error("test over")));
            }
        }
    }
};

}  // namespace talvek::test

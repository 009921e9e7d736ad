#pragma once

#include <qcoro/qcorotask.h>

#include "core/async/task.h"
#include "core/graph/controller.h"
#include "core/utils/log_categories.h"

namespace talvek {

// A controller whose state is produced by an asynchronous build: loading,
// then data or error. A later build supersedes an earlier one still running.
template <typename S>
class AsyncController : public StateController<AsyncValue<S>> {
public:
    AsyncController() : StateController<AsyncValue<S>>(AsyncValue<S>::loading()) {}

    void attached() override { detach(runBuild(), lcGraph); }

    // Builds again; observers keep seeing the previous data while it runs.
    QCoro::Task<> runBuild() {
        auto alive = _alive.token();
        const quint64 generation = ++_generation;
        this->setState(AsyncValue<S>::loading(this->state().value()));
        std::optional<S> result;
        std::exception_ptr failure;
        try {
            result = co_await build();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive || generation != _generation) co_return;
        if (failure) {
            this->setState(AsyncValue<S>::error(failure, this->state().value()));
        } else {
            this->setState(AsyncValue<S>::data(std::move(*result)));
        }
    }

protected:
    virtual QCoro::Task<S> build() = 0;

    // Replaces the data (a local change), ending any loading or error state.
    void setData(S value) { this->setState(AsyncValue<S>::data(std::move(value))); }
    const S* data() const { return this->state().valueOrNull(); }

    Alive _alive;

private:
    quint64 _generation = 0;
};

}  // namespace talvek

#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace talvek {

// A result that arrives later and that any number of coroutines may await.
// Copies share the same result. Used for single-flight work: the first caller
// starts it, later callers await the same Deferred.
template <typename T>
class Deferred {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }
    };

public:
    bool isReady() const { return _s->done(); }

    void resolve(T v) {
        if (_s->done()) return;
        _s->value = std::move(v);
        wake();
    }
    void fail(std::exception_ptr e) {
        if (_s->done()) return;
        _s->error = e;
        wake();
    }

    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() const noexcept { return s->done(); }
        void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
        T await_resume() const {
            if (s->error) std::rethrow_exception(s->error);
            return *s->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{_s}; }

    bool sameAs(const Deferred& o) const { return _s == o._s; }

private:
    void wake() {
        auto keep = _s;
        auto waiters = std::exchange(keep->waiters, {});
        for (auto h : waiters) h.resume();
    }
    std::shared_ptr<State> _s = std::make_shared<State>();
};

}  // namespace talvek

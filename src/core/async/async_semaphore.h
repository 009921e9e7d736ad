#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace talvek {

// Limits how many coroutines do something at once:
//
//   auto permit = co_await gate.acquire();   // waits for a free place
//   ... at most `permits` coroutines are here ...
//   // the place is freed when `permit` goes
//
// Waiters get their place in the order they asked. Everything runs on one
// thread; a freed place goes straight to the next waiter.
class AsyncSemaphore {
    struct State {
        int available = 0;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    explicit AsyncSemaphore(int permits) : _s(std::make_shared<State>()) {
        _s->available = permits;
    }

    class Permit {
    public:
        Permit() = default;
        explicit Permit(std::shared_ptr<State> s) : _s(std::move(s)) {}
        Permit(Permit&& o) noexcept : _s(std::exchange(o._s, nullptr)) {}
        Permit& operator=(Permit&& o) noexcept {
            if (this != &o) {
                release();
                _s = std::exchange(o._s, nullptr);
            }
            return *this;
        }
        ~Permit() { release(); }
        void release() {
            auto s = std::exchange(_s, nullptr);
            if (!s) return;
            if (s->waiters.empty()) {
                ++s->available;
                return;
            }
            auto next = s->waiters.front();  // the place passes on directly
            s->waiters.pop_front();
            next.resume();
        }

    private:
        std::shared_ptr<State> _s;
    };

    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() {
            if (s->available > 0 && s->waiters.empty()) {
                --s->available;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
        Permit await_resume() { return Permit(s); }
    };
    Awaiter acquire() { return Awaiter{_s}; }

    int available() const { return _s->available; }
    int waiting() const { return int(_s->waiters.size()); }

private:
    std::shared_ptr<State> _s;
};

}  // namespace talvek

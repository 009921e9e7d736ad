#pragma once

#include <memory>

namespace talvek {

// Lets a coroutine notice that its object died while it was suspended:
//
//   auto alive = _alive.token();
//   auto reply = co_await api.get(...);
//   if (!alive) co_return;   // `this` is gone; touch nothing
//
// Works for any class, QObject or not. Copying an object does not copy its
// liveness: a copy has its own flag.
class Alive {
public:
    class Token {
    public:
        explicit operator bool() const { return _flag && *_flag; }

    private:
        friend class Alive;
        explicit Token(std::shared_ptr<const bool> f) : _flag(std::move(f)) {}
        std::shared_ptr<const bool> _flag;
    };

    Alive() = default;
    Alive(const Alive&) : Alive() {}
    // Nothing is copied, so assigning an object to itself is harmless too.
    Alive& operator=(const Alive&) { return *this; }  // NOLINT(bugprone-unhandled-self-assignment)
    ~Alive() { *_flag = false; }

    Token token() const { return Token(_flag); }

private:
    std::shared_ptr<bool> _flag = std::make_shared<bool>(true);
};

}  // namespace talvek

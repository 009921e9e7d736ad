#pragma once

#include <QObject>

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

#include "core/async/alive.h"

namespace talvek {

// A controller owns one piece of observable state and publishes a whole new
// value on every change. The graph listens to `changed`.
class ControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Called by the graph once the controller is registered, before anyone
    // sees it; async controllers start their first build here.
    virtual void attached() {}

signals:
    void changed();
};

template <typename S>
class StateController : public ControllerBase {
public:
    using State = S;
    explicit StateController(S initial = S{}) : _state(std::move(initial)) {}
    const S& state() const { return _state; }

protected:
    // Publishes a new state. Equal values are not published again.
    void setState(S next) {
        if constexpr (std::equality_comparable<S>) {
            if (next == _state) return;
        }
        _state = std::move(next);
        emit changed();
    }

    // Moves one member of the state out, so that its next value can be built
    // in place when no one else holds it (no copy-on-write copy). The state
    // keeps an empty member until the setState that must follow at once.
    template <typename T, typename Owner>
        requires std::same_as<Owner, S>
    T takeMember(T Owner::* member) {
        return std::exchange(_state.*member, T{});
    }

private:
    S _state;
};

// The controller of a settable provider: anyone may set it.
template <typename T>
class Settable final : public StateController<T> {
public:
    using StateController<T>::StateController;
    void set(T v) { this->setState(std::move(v)); }
    template <typename F>
    void update(F&& f) {
        this->setState(f(this->state()));
    }
};

// Loading, data or error, keeping the previous data while reloading and on
// error, so a list does not blink away during a quiet refresh.
template <typename T>
class AsyncValue {
public:
    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v._loading = true;
        v._value = std::move(previous);
        return v;
    }
    static AsyncValue data(T value) {
        AsyncValue v;
        v._value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr e, std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v._error = e;
        v._value = std::move(previous);
        return v;
    }

    bool isLoading() const { return _loading; }
    bool hasError() const { return bool(_error) && !_loading; }
    bool hasValue() const { return _value.has_value(); }
    // Data state: neither loading nor failed.
    bool isData() const { return !_loading && !_error && _value.has_value(); }
    const T* valueOrNull() const { return _value ? &*_value : nullptr; }
    T valueOr(T fallback) const { return _value ? *_value : std::move(fallback); }
    const std::optional<T>& value() const { return _value; }
    std::exception_ptr errorPtr() const { return _error; }

    bool operator==(const AsyncValue& o) const
        requires std::equality_comparable<T>
    {
        return _loading == o._loading && _error == o._error && _value == o._value;
    }

private:
    bool _loading = false;
    std::exception_ptr _error;
    std::optional<T> _value;
};

}  // namespace talvek

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

namespace talvek::test {

// The outcome of a task: its value, or the text of what it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool ok() const { return value.has_value(); }
    QString errorText() const;
};

// Runs a task to completion in a local event loop. QCoro's waitFor hangs on
// a task that throws, so the task is wrapped in one that catches.
template <typename T>
Outcome<T> run(QCoro::Task<T> task) {
    auto wrapper = [](QCoro::Task<T> t) -> QCoro::Task<Outcome<T>> {
        Outcome<T> o;
        try {
            o.value = co_await std::move(t);
        } catch (...) {
            o.error = std::current_exception();
        }
        co_return o;
    };
    return QCoro::waitFor(wrapper(std::move(task)));
}

// Void tasks: true when it finished without throwing.
std::exception_ptr runVoid(QCoro::Task<> task);

// Text of an exception_ptr (what() for std::exception, else "unknown").
QString describe(std::exception_ptr e);

// An unsigned-looking token whose payload carries `"exp": <expLiteral>`.
QString jwtWithExp(const QByteArray& expLiteral);

// What a task threw, as an E: none when it threw nothing (it succeeded) or
// something else. Check it before looking inside, so that a request that
// unexpectedly succeeds fails the test rather than passing it.
template <typename E>
std::optional<E> failureAs(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename T>
QString Outcome<T>::errorText() const {
    return describe(error);
}

}  // namespace talvek::test

#pragma once

#include <QLoggingCategory>

#include <exception>

#include <qcoro/qcorotask.h>

namespace talvek {

// A logging category as Q_DECLARE_LOGGING_CATEGORY declares it (lcChat, ...).
using LogCategory = const QLoggingCategory& (*)();

namespace detail {

// Says in `category` that an exception escaped a detached task. With
// TALVEK_FATAL_ESCAPES set (scripts/test sets it) it ends the program, so the
// test that caused it fails instead of passing over a fault nobody saw.
void reportEscape(LogCategory category, const char* what);

template <typename T>
QCoro::Task<> guarded(QCoro::Task<T> task, LogCategory category) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        reportEscape(category, e.what());
    } catch (...) {
        reportEscape(category, "an exception of unknown type");
    }
}

}  // namespace detail

// Starts a coroutine without waiting for it. The coroutine runs to its first
// suspension at once and frees itself when it finishes. Fire-and-forget work
// catches what it expects; anything else that escapes is a fault, logged in
// the caller's area `category`.
template <typename T>
inline void detach(QCoro::Task<T>&& task, LogCategory category) {
    QCoro::Task<> dropped = detail::guarded(std::move(task), category);
}

}  // namespace talvek

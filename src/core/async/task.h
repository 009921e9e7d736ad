#pragma once

#include <qcoro/qcorotask.h>

namespace talvek {

// Starts a coroutine without waiting for it. The coroutine runs to its first
// suspension at once and frees itself when it finishes; an exception it lets
// escape is dropped, so fire-and-forget work must catch what it cares about.
inline void detach(QCoro::Task<>&& task) {
    QCoro::Task<> dropped = std::move(task);
}

template <typename T>
inline void detach(QCoro::Task<T>&& task) {
    QCoro::Task<T> dropped = std::move(task);
}

}  // namespace talvek

#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/async/deferred.h"

namespace talvek {

// Runs `work` on a thread of the global pool, so that slow disk work (a
// directory of thousands of files) never stalls the interface, and resumes
// the awaiting coroutine on the application's thread with its result (or
// its exception). `work` must touch nothing that lives on that thread.
template <typename T>
QCoro::Task<T> onWorkerThread(std::function<T()> work) {
    Deferred<T> done;
    QThreadPool::globalInstance()->start([work = std::move(work), done]() mutable {
        std::function<void()> settle;
        try {
            settle = [done, value = work()]() mutable { done.resolve(std::move(value)); };
        } catch (...) {
            settle = [done, error = std::current_exception()]() mutable { done.fail(error); };
        }
        // The result is handed over where the awaiting coroutine lives.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(settle),
                                  Qt::QueuedConnection);
    });
    co_return co_await done;
}

}  // namespace talvek

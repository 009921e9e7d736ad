#include "support/test_helpers.h"

#include <QEventLoop>
#include <QThread>

namespace talvek::test {

std::exception_ptr runVoid(QCoro::Task<> task) {
    auto wrapper = [](QCoro::Task<> t) -> QCoro::Task<int> {
        try {
            co_await std::move(t);
        } catch (...) {
            throw;
        }
        co_return 0;
    };
    return run(wrapper(std::move(task))).error;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

QString describe(std::exception_ptr e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString jwtWithExp(const QByteArray& expLiteral) {
    auto part = [](const QByteArray& json) {
        return QString::fromLatin1(
            json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256","typ":"JWT"})") + "." +
           part(R"({"sub":"2","exp":)" + expLiteral + "}") + ".c2lnbmF0dXJl";
}

}  // namespace talvek::test

/*
 * Runs void tasks to their end, turns a caught exception into text and builds JWT-shaped strings
 * for tests.
 */
#include "support/test_helpers.h"

namespace talvek::test {

std::exception_ptr runVoid(QCoro::Task<> task) {
    // run() needs a value type, so the wrapper returns a dummy 0. A null result means nothing was
    // thrown.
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
    // The literal goes in unquoted: 12 gives "exp":12. The third part is fixed, not computed.
    return part(R"({"alg":"HS256","typ":"JWT"})") + "." +
           part(R"({"sub":"2","exp":)" + expLiteral + "}") + ".c2lnbmF0dXJl";
}

}  // namespace talvek::test

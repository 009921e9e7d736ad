#pragma once

#include <functional>
#include <optional>

#include "core/async/deferred.h"
#include "core/network/api_exception.h"
#include "data/api/auth_api.h"

namespace talvek::test {

// The sign-in calls, answered as each test says (by default: no token on
// sign-in, and the profile of `user` at once).
class FakeAuthApi final : public AuthApi {
public:
    std::function<AuthResult(QString, QString)> onLogin = [](QString, QString) {
        return AuthResult{};
    };
    std::optional<Deferred<AuthResult>> pendingLogin;
    std::function<void(QString)> onSendCode = [](QString) {};
    // The sign-out notices: (refresh token, access token). While `pendingLogout`
    // is set, a notice waits for it (a service that does not answer).
    QList<QPair<QString, QString>> logouts;
    std::optional<Deferred<bool>> pendingLogout;
    bool logoutFails = false;
    int loginCalls = 0;
    int profileCalls = 0;
    int profileFailuresLeft = 0;  // fail this many times, then succeed
    User user = defaultUser();    // what the profile call returns
    QStringList sentCodes;

    QCoro::Task<AuthResult> login(QString username, QString password) override {
        ++loginCalls;
        if (pendingLogin) co_return co_await *pendingLogin;
        co_return onLogin(username, password);
    }
    QCoro::Task<AuthResult> loginByCode(QString phone, QString code) override {
        ++loginCalls;
        co_return onLogin(phone, code);
    }
    QCoro::Task<> sendCode(QString phone) override {
        sentCodes << phone;
        onSendCode(phone);
        co_return;
    }
    QCoro::Task<> logout(QString refreshToken, QString accessToken) override {
        logouts.append({refreshToken, accessToken});
        if (pendingLogout) co_await *pendingLogout;
        if (logoutFails)
            throw ApiException(QStringLiteral("网络连接失败，请检查网络或关闭代理后重试"));
    }
    QCoro::Task<User> profile() override {
        ++profileCalls;
        if (profileFailuresLeft > 0) {
            --profileFailuresLeft;
            throw ApiException(QStringLiteral("无法连接服务器，请稍后重试"));
        }
        co_return user;
    }

    static User defaultUser() {
        User u;
        u.id = "42";
        u.nickname = "From profile";
        return u;
    }
};

}  // namespace talvek::test

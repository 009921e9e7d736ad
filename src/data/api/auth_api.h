#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "data/api/widget_guard.h"
#include "data/models/user.h"

namespace talvek {

class ApiClient;

// The service calls of signing in and out. Failures raise ApiException.
class AuthApi {
public:
    explicit AuthApi(std::shared_ptr<ApiClient> client) : _client(std::move(client)) {}
    virtual ~AuthApi() = default;

    virtual QCoro::Task<AuthResult> login(QString username, QString password);
    virtual QCoro::Task<AuthResult> loginByCode(QString phone, QString code);
    virtual QCoro::Task<> sendCode(QString phone);
    virtual QCoro::Task<User> profile();
    // Tells the service the sign-in has ended, naming it by its tokens (an
    // empty one is left out); the service then refuses them. Never renews a
    // token or signs anyone out on its own.
    virtual QCoro::Task<> logout(QString refreshToken, QString accessToken);

protected:
    AuthApi() = default;  // for fakes

private:
    std::shared_ptr<ApiClient> _client;
};

}  // namespace talvek

/*
 * Sends the sign-in, code, sign-out and profile requests through the shared ApiClient and turns
 * the replies into models. Parameters are taken by value so that they live in the coroutine while
 * the request is pending. A reply that is not an object reaches fromJson as an empty map.
 */
#include "data/api/auth_api.h"

#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "core/utils/json_readers.h"

namespace talvek {

QCoro::Task<AuthResult> AuthApi::login(QString username, QString password) {
    const QJsonObject body{{"username", username}, {"password", password}};
    const QJsonValue payload = co_await _client->post(ApiEndpoints::login, body);
    co_return AuthResult::fromJson(asJsonMap(payload));
}

QCoro::Task<AuthResult> AuthApi::loginByCode(QString phone, QString code) {
    const QJsonObject body{{"phone", phone}, {"code", code}};
    const QJsonValue payload = co_await _client->post(ApiEndpoints::loginByCode, body);
    co_return AuthResult::fromJson(asJsonMap(payload));
}

QCoro::Task<> AuthApi::sendCode(QString phone) {
    const QJsonObject body{{"phone", phone}};
    co_await _client->post(ApiEndpoints::sendCode, body);
}

QCoro::Task<> AuthApi::logout(QString refreshToken, QString accessToken) {
    QJsonObject body;
    if (!refreshToken.isEmpty()) body.insert("refreshToken", refreshToken);
    // The access token is passed explicitly, and the call bypasses renewal so that signing out
    // cannot obtain fresh tokens.
    co_await _client->postWithoutRenewal(ApiEndpoints::logout, body, accessToken);
}

QCoro::Task<User> AuthApi::profile() {
    const QJsonValue payload = co_await _client->get(ApiEndpoints::profile);
    co_return User::fromJson(asJsonMap(payload));
}

}  // namespace talvek

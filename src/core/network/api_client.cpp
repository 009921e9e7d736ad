/*
 * Sends the app's HTTP requests and returns the unwrapped JSON, or throws an ApiException when the
 * HTTP client reports an error. Two clients share the same options, but only _main has the
 * interceptor; _refresh serves the refresher, the interceptor and postWithoutRenewal. The request
 * methods merely fill an HttpRequest, and _wrap sends it and translates the outcome.
 */
#include "core/network/api_client.h"

#include "core/network/api_exception.h"
#include "core/network/auth_interceptor.h"
#include "core/network/response_envelope.h"
#include "core/network/token_refresher.h"
#include "core/storage/token_storage.h"

namespace talvek {

ApiClient::ApiClient(std::function<void()> onUnauthorized, std::shared_ptr<TokenStorage> storage,
                     Clock& clock, QString baseUrl, QObject* parent)
    : QObject(parent) {
    HttpOptions options;
    options.baseUrl = std::move(baseUrl);
    options.defaultHeaders = {
        {"User-Agent", AppConfig::userAgent(platform()).toUtf8()},
        // Read once: the identifier of this installation never changes.
        {"x-device-id", storage->deviceId().toUtf8()},
        {"x-platform", platform().toUtf8()},
        {"x-app-version", AppConfig::version.toUtf8()},
        {"x-client-version", AppConfig::version.toUtf8()},
    };
    _main = std::make_shared<HttpClient>(options, clock);
    // Gets no interceptor, so a request the refresher sends through it cannot come back to the
    // interceptor that asked for it.
    _refresh = std::make_shared<HttpClient>(options, clock);
    _refresher = std::make_shared<TokenRefresher>(storage, _refresh);
    // A request still out when this client is gone must not reach back
    // into whoever built it.
    auto signOut = [alive = _alive.token(), fn = std::move(onUnauthorized)] {
        // An empty onUnauthorized is accepted and does nothing.
        if (alive && fn) fn();
    };
    _interceptor = std::make_shared<AuthInterceptor>(storage, _refresher, _refresh, signOut);
    _main->setInterceptor(_interceptor);
}

ApiClient::~ApiClient() = default;

// Both clients are aborted, since token renewals and postWithoutRenewal calls run on _refresh.
void ApiClient::abandonRequests() {
    _main->abortAll();
    _refresh->abortAll();
}

// Not a coroutine itself: the request is moved into _wrap, whose frame owns it while it is in
// flight.
QCoro::Task<QJsonValue> ApiClient::get(QString path, QList<QPair<QString, QString>> query) {
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.query = std::move(query);
    return _wrap(_main, std::move(request));
}

QCoro::Task<QJsonValue> ApiClient::post(QString path, QJsonValue data,
                                        ProgressCallback onSendProgress) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    // Encoded before _wrap is entered, so an exception from here reaches the caller directly and
    // not through the task.
    request.body = encodeJsonBody(data);
    request.onSendProgress = std::move(onSendProgress);
    return _wrap(_main, std::move(request));
}

QCoro::Task<QJsonValue> ApiClient::postMultipart(QString path, MultipartFile file,
                                                 ProgressCallback onSendProgress) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    setMultipartBody(request, QStringLiteral("file"), file);
    request.onSendProgress = std::move(onSendProgress);
    return _wrap(_main, std::move(request));
}

QCoro::Task<QJsonValue> ApiClient::put(QString path, QJsonValue data) {
    HttpRequest request;
    request.method = "PUT";
    request.path = std::move(path);
    request.body = encodeJsonBody(data);
    return _wrap(_main, std::move(request));
}

// Takes neither query nor body, so the path alone must identify the target.
QCoro::Task<QJsonValue> ApiClient::del(QString path) {
    HttpRequest request;
    request.method = "DELETE";
    request.path = std::move(path);
    return _wrap(_main, std::move(request));
}

// Bypasses the interceptor, so the caller passes the token itself: "abc" is sent as "Bearer abc",
// and an empty bearer sets no Authorization header.
QCoro::Task<QJsonValue> ApiClient::postWithoutRenewal(QString path, QJsonValue data,
                                                      QString bearer) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = encodeJsonBody(data);
    if (!bearer.isEmpty()) request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    return _wrap(_refresh, std::move(request));
}

// Takes the client as a shared pointer by value, which keeps it alive until the request ends even
// if this object goes first.
QCoro::Task<QJsonValue> ApiClient::_wrap(std::shared_ptr<HttpClient> client, HttpRequest request) {
    std::optional<HttpFailure> failure;
    HttpResponse response;
    try {
        response = co_await client->fetch(std::move(request));
    } catch (const HttpError& e) {
        // Only HttpError is translated; any other exception passes to the awaiting caller
        // unchanged.
        failure = e.failure();
    }
    // The response body goes along, so callers can look beyond the message.
    if (failure) throw ApiException(messageFromHttpError(*failure), failure->body);
    // Stays outside the try block, so an exception from unwrapping is not taken for an HTTP
    // failure.
    co_return unwrapEnvelope(response.body);
}

}  // namespace talvek

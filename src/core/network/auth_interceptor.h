#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/async/deferred.h"
#include "core/network/http_client.h"

namespace talvek {

class TokenRefresher;
class TokenStorage;

// Authorises every request of the main client with the stored access token
// and recovers from a 401: renew the token (single-flight), then send the
// request once more on the retry client, which has no interceptor and so
// cannot renew again. When the session cannot be renewed, the tokens are
// cleared and `onUnauthorized` is called once for that request.
//
// Failures are handled one at a time in arrival order; requests are never
// held back while a renewal runs.
class AuthInterceptor final : public HttpInterceptor,
                              public std::enable_shared_from_this<AuthInterceptor> {
public:
    AuthInterceptor(std::shared_ptr<TokenStorage> storage,
                    std::shared_ptr<TokenRefresher> refresher,
                    std::shared_ptr<HttpClient> retryClient, std::function<void()> onUnauthorized);

    void onRequest(HttpRequest& request) override;
    QCoro::Task<HttpResponse> onError(HttpError error) override;

private:
    static QCoro::Task<HttpResponse> _handleInTurn(std::shared_ptr<AuthInterceptor> self,
                                                   HttpError error,
                                                   std::optional<Deferred<bool>> previous,
                                                   Deferred<bool> mine);
    static QCoro::Task<std::optional<HttpResponse>> _recover(std::shared_ptr<AuthInterceptor> self,
                                                             HttpError error);

    std::shared_ptr<TokenStorage> _storage;
    std::shared_ptr<TokenRefresher> _refresher;
    std::shared_ptr<HttpClient> _retryClient;
    std::function<void()> _onUnauthorized;
    // Resolved when the latest failure's handling has finished.
    std::optional<Deferred<bool>> _lastFailure;
};

}  // namespace talvek

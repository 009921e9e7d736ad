/*
 * Puts the stored access token on outgoing requests and tries to rescue those refused with a 401.
 * onError chains each failure to the one before it through a Deferred, so recoveries run one after
 * another. _handleInTurn waits for its predecessor, lets _recover choose between a plain retry, a
 * renewal and a sign-out, releases the next failure, then returns the new reply or throws the
 * original error. The coroutines hold a shared_ptr to the interceptor, so it has to be owned by
 * one.
 */
#include "core/network/auth_interceptor.h"

#include <QCoreApplication>

#include "core/config/api_endpoints.h"
#include "core/network/token_refresher.h"
#include "core/storage/token_storage.h"
#include "core/utils/log_categories.h"

namespace talvek {

namespace {

const QByteArray kAuthorization = QByteArrayLiteral("Authorization");

QByteArray bearer(const QString& token) {
    return "Bearer " + token.toUtf8();
}

// Lets the next queued failure start once the current caller has its
// answer, rather than inside it.
void releaseLater(Deferred<bool> done) {
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [done]() mutable { done.resolve(true); }, Qt::QueuedConnection);
    } else {
        // With no application object there is no event loop to post to; the next failure would
        // wait for ever.
        done.resolve(true);
    }
}

}  // namespace

AuthInterceptor::AuthInterceptor(std::shared_ptr<TokenStorage> storage,
                                 std::shared_ptr<TokenRefresher> refresher,
                                 std::shared_ptr<HttpClient> retryClient,
                                 std::function<void()> onUnauthorized)
    : _storage(std::move(storage)),
      _refresher(std::move(refresher)),
      _retryClient(std::move(retryClient)),
      _onUnauthorized(std::move(onUnauthorized)) {}

void AuthInterceptor::onRequest(HttpRequest& request) {
    // Read afresh for every request: a renewal may have replaced it.
    const std::optional<QString> token = _storage->accessToken();
    if (token && !token->isEmpty()) request.setHeader(kAuthorization, bearer(*token));
}

QCoro::Task<HttpResponse> AuthInterceptor::onError(HttpError error) {
    Deferred<bool> mine;
    // Swapped before any waiting starts, so arrival order is fixed here: of failures A, B and C, B
    // waits for A and C for B.
    std::optional<Deferred<bool>> previous = std::exchange(_lastFailure, mine);
    return _handleInTurn(shared_from_this(), std::move(error), std::move(previous), mine);
}

QCoro::Task<HttpResponse> AuthInterceptor::_handleInTurn(std::shared_ptr<AuthInterceptor> self,
                                                         HttpError error,
                                                         std::optional<Deferred<bool>> previous,
                                                         Deferred<bool> mine) {
    if (previous) co_await *previous;
    std::optional<HttpResponse> recovered;
    try {
        recovered = co_await _recover(self, error);
    } catch (const std::exception& e) {
        qCDebug(lcNetwork) << "recovery from a refusal failed:" << e.what();
        // A recovery that throws counts as no recovery: the caller still gets its own first error.
        recovered.reset();
    }
    // Has to run before both exits below, or every later failure would stay queued.
    releaseLater(mine);
    if (recovered) co_return *recovered;
    throw error;
}

QCoro::Task<std::optional<HttpResponse>> AuthInterceptor::_recover(
    std::shared_ptr<AuthInterceptor> self, HttpError error) {
    const HttpFailure& failure = error.failure();
    const bool unauthorised =
        failure.kind == HttpErrorKind::badResponse && failure.status && *failure.status == 401;
    if (!unauthorised || error.request().path.contains(ApiEndpoints::authRefresh)) {
        co_return std::nullopt;
    }

    // A renewal that finished while this request was out already replaced
    // the token it carried: retry with the new one instead of renewing again.
    const std::optional<QString> current = self->_storage->accessToken();
    // Two requests sent with token A both fail: the first renews to B, and the second, finding B
    // stored while its own header says A, goes straight to the retry.
    const bool renewedMeanwhile = current && !current->isEmpty() &&
                                  error.request().header(kAuthorization) != bearer(*current);
    RefreshOutcome outcome = RefreshOutcome::success;
    if (!renewedMeanwhile) outcome = co_await self->_refresher->refresh();

    switch (outcome) {
        case RefreshOutcome::success: {
            HttpRequest retry = error.request();
            // The token is read again because the renewal may have just replaced it; the rest of
            // the request is repeated as it was.
            retry.setHeader(kAuthorization,
                            bearer(self->_storage->accessToken().value_or(QString())));
            try {
                HttpResponse response = co_await self->_retryClient->send(std::move(retry));
                co_return response;
            } catch (const HttpError& e) {
                // The caller gets the first attempt's failure.
                qCDebug(lcNetwork) << "retry after renewal failed:" << e.what();
                co_return std::nullopt;
            }
        }
        case RefreshOutcome::invalid:
            // Cleared before the callback, so whatever it starts no longer finds the old session's
            // tokens.
            co_await self->_storage->clear();
            if (self->_onUnauthorized) self->_onUnauthorized();
            co_return std::nullopt;
        case RefreshOutcome::transient:
        // Neither outcome proves the session dead, so the tokens stay and only this request fails.
        case RefreshOutcome::superseded:
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

}  // namespace talvek

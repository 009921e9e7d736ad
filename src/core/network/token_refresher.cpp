#include "core/network/token_refresher.h"

#include <QJsonObject>

#include "core/async/task.h"
#include "core/config/api_endpoints.h"
#include "core/network/http_client.h"
#include "core/storage/token_storage.h"
#include "core/utils/json_readers.h"
#include "core/utils/log_categories.h"

namespace talvek {

namespace {

// The member `camel`, or else `snake`, as text; none when both are missing
// or null (or not a scalar).
std::optional<QString> member(const QJsonObject& o, QLatin1String camel, QLatin1String snake) {
    QJsonValue v = o.value(camel);
    if (v.isUndefined() || v.isNull()) v = o.value(snake);
    QString text = asText(v);
    if (text.isNull()) return std::nullopt;
    return text;
}

}  // namespace

TokenRefresher::TokenRefresher(std::shared_ptr<TokenStorage> storage,
                               std::shared_ptr<HttpClient> client)
    : _storage(std::move(storage)), _client(std::move(client)) {}

QCoro::Task<RefreshOutcome> TokenRefresher::refresh() {
    Deferred<RefreshOutcome> pending;
    if (_inFlight) {
        pending = *_inFlight;
    } else {
        _inFlight = pending;
        detach(_runInFlight(shared_from_this(), pending), lcNetwork);
    }
    const RefreshOutcome outcome = co_await pending;
    co_return outcome;
}

QCoro::Task<> TokenRefresher::_runInFlight(std::shared_ptr<TokenRefresher> self,
                                           Deferred<RefreshOutcome> pending) {
    RefreshOutcome outcome = RefreshOutcome::transient;
    try {
        outcome = co_await _run(self->_storage, self->_client);
    } catch (const std::exception& e) {
        qCDebug(lcNetwork) << "token renewal failed:" << e.what();
        outcome = RefreshOutcome::transient;
    }
    // Forget it before waking the waiters, so that one of them asking again
    // starts a fresh renewal.
    if (self->_inFlight && self->_inFlight->sameAs(pending)) self->_inFlight.reset();
    pending.resolve(outcome);
}

QCoro::Task<RefreshOutcome> TokenRefresher::_run(std::shared_ptr<TokenStorage> storage,
                                                 std::shared_ptr<HttpClient> client) {
    const std::optional<QString> refreshToken = storage->refreshToken();
    if (!refreshToken || refreshToken->isEmpty()) co_return RefreshOutcome::invalid;

    HttpRequest request;
    request.method = "POST";
    request.path = ApiEndpoints::authRefresh;
    QJsonObject payload;
    payload.insert(QLatin1String("refreshToken"), *refreshToken);
    request.body = encodeJsonBody(payload);

    HttpResponse response;
    std::optional<HttpFailure> failure;
    try {
        response = co_await client->send(std::move(request));
    } catch (const HttpError& e) {
        failure = e.failure();
    }
    // Whatever the answer, it speaks for the session that sent it: after a
    // sign-out, or once another user has signed in, it must neither restore
    // the old tokens nor lead to the new session being cleared.
    if (storage->refreshToken() != refreshToken) co_return RefreshOutcome::superseded;
    if (failure) {
        const bool refused = failure->kind == HttpErrorKind::badResponse && failure->status &&
                             (*failure->status == 401 || *failure->status == 403);
        co_return refused ? RefreshOutcome::invalid : RefreshOutcome::transient;
    }

    QJsonValue body = response.body;
    if (body.isObject() && body.toObject().value(QLatin1String("data")).isObject()) {
        body = body.toObject().value(QLatin1String("data"));
    }
    if (!body.isObject()) co_return RefreshOutcome::transient;
    const QJsonObject o = body.toObject();
    const std::optional<QString> access =
        member(o, QLatin1String("accessToken"), QLatin1String("access_token"));
    const std::optional<QString> renewed =
        member(o, QLatin1String("refreshToken"), QLatin1String("refresh_token"));
    if (!access || access->isEmpty()) co_return RefreshOutcome::invalid;
    co_await storage->save(*access, renewed);
    co_return RefreshOutcome::success;
}

}  // namespace talvek

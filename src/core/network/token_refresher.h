#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async/deferred.h"

namespace talvek {

class HttpClient;
class TokenStorage;

enum class RefreshOutcome {
    success,    // a new access token was received and stored
    invalid,    // the session cannot be renewed (no refresh token, refused, no token in the reply)
    transient,  // not now (network, timeout, server error, unreadable reply); tokens unchanged
    // The session changed while the renewal was out (signed out, or another
    // user signed in): its result belongs to no one and was dropped.
    superseded,
};

// Renews the access token with the refresh token, at most one renewal at a
// time: callers that ask while one runs share its outcome. The result is
// stored only while the stored refresh token is still the one sent. Never
// throws and never clears tokens itself.
class TokenRefresher : public std::enable_shared_from_this<TokenRefresher> {
public:
    // `client` must be one without the authorising interceptor.
    TokenRefresher(std::shared_ptr<TokenStorage> storage, std::shared_ptr<HttpClient> client);

    QCoro::Task<RefreshOutcome> refresh();

private:
    static QCoro::Task<> _runInFlight(std::shared_ptr<TokenRefresher> self,
                                      Deferred<RefreshOutcome> pending);
    static QCoro::Task<RefreshOutcome> _run(std::shared_ptr<TokenStorage> storage,
                                            std::shared_ptr<HttpClient> client);

    std::shared_ptr<TokenStorage> _storage;
    std::shared_ptr<HttpClient> _client;
    std::optional<Deferred<RefreshOutcome>> _inFlight;
};

}  // namespace talvek

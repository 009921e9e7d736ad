/*
 * Keeps the sign-in state: it restores a stored session on construction, signs in by password or
 * code, loads the profile and signs out. Both ways of signing in run through _run, which stores
 * the tokens, then publishes the state and starts the socket. Code resuming after a wait checks
 * the alive token before touching the controller again, and a profile load also compares _session
 * to learn whether its sign-in is still the current one.
 */
#include "features/auth/auth_controller.h"

#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "core/network/token_refresher.h"
#include "core/socket/socket_service.h"
#include "core/storage/token_storage.h"
#include "core/utils/log_categories.h"
#include "core/utils/startup_trace.h"
#include "data/api/auth_api.h"

namespace talvek {

namespace {

// Renews through the shared single-flight refresher, then hands back
// whatever token is stored, whatever the outcome.
QCoro::Task<QString> renewAndRead(std::shared_ptr<TokenRefresher> refresher,
                                  std::shared_ptr<TokenStorage> storage) {
    // The pointers are by-value parameters, so the coroutine frame keeps both objects alive while
    // the refresh is pending.
    if (refresher) co_await refresher->refresh();
    co_return storage->accessToken().value_or(QString());
}

}  // namespace

AuthState AuthState::copyWith(std::optional<QString> error, std::optional<bool> loading,
                              std::optional<bool> loggedIn, std::optional<User> user) const {
    AuthState next = *this;
    // The error is replaced even by nothing, so leaving it out clears the old message, whereas the
    // other fields keep their value when omitted. A user therefore can't be removed through
    // copyWith.
    next.error = std::move(error);
    if (loading) next.loading = *loading;
    if (loggedIn) next.loggedIn = *loggedIn;
    if (user) next.user = std::move(user);
    return next;
}

AuthController::AuthController(Deps deps) : StateController(AuthState{}), _deps(std::move(deps)) {
    _init();
}

void AuthController::_init() {
    const QString token = _deps.storage->accessToken().value_or(QString());
    startupTrace::mark("token read");
    if (token.isEmpty()) return;
    std::optional<User> cached;
    if (const auto json = _deps.storage->cachedUser()) cached = User::fromJson(*json);
    // The cached profile, if there is one, is published before any network reply, so views have
    // something to show while _loadProfile fetches a fresh one.
    setState(AuthState{false, cached, std::nullopt, true});
    _connectSocket(token);
    detach(_loadProfile(), lcAuth);
}

QCoro::Task<> AuthController::_loadProfile() {
    auto alive = _alive.token();
    // Sign-in and sign-out both raise _session, so a changed count means this load belongs to an
    // earlier session and its reply must be dropped.
    const quint64 session = _session;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        std::optional<User> user;
        try {
            user = co_await _deps.api->profile();
        } catch (const std::exception& e) {
            // Tried again below; the session stays meanwhile.
            qCDebug(lcAuth) << "profile load failed, attempt" << attempt << ":" << e.what();
        }
        // alive is tested first because _session is a member and can't be read once the controller
        // is gone.
        if (!alive || session != _session) co_return;
        if (user) {
            setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, user));
            co_await _deps.storage->saveUser(user->toJson());
            co_return;
        }
        if (attempt == 6) co_return;  // give up quietly; the session stays
        // The wait grows with each failure: 2000 after the first, 4000 after the second, up to
        // 10000 after the fifth. The sixth returns above without waiting.
        co_await _deps.clock->sleep(2000 * attempt);
        if (!alive || session != _session) co_return;
    }
}

QCoro::Task<bool> AuthController::loginWithPassword(QString username, QString password) {
    auto api = _deps.api;
    // The lambda holds its own copies of the API pointer and the credentials, and _run keeps the
    // lambda in its frame, so they outlive this call.
    return _run([api, username, password] { return api->login(username, password); });
}

QCoro::Task<bool> AuthController::loginWithCode(QString phone, QString code) {
    auto api = _deps.api;
    return _run([api, phone, code] { return api->loginByCode(phone, code); });
}

// Leaves the loading flag and the error alone; a failure reaches whoever awaits the task.
QCoro::Task<> AuthController::sendCode(QString phone) {
    return _deps.api->sendCode(phone);
}

QCoro::Task<bool> AuthController::_run(std::function<QCoro::Task<AuthResult>()> action) {
    auto alive = _alive.token();
    setState(state().copyWith(std::nullopt, true));
    std::exception_ptr failure;
    try {
        const AuthResult result = co_await action();
        if (!alive) co_return false;
        // A reply without a token counts as a failure even though the request succeeded, and
        // nothing is stored.
        if (result.accessToken.isEmpty()) {
            setState(state().copyWith(QStringLiteral("登录失败：未返回 token"), false));
            co_return false;
        }
        // Saved before the socket starts, because the callbacks given to it read the token from
        // storage.
        co_await _deps.storage->save(result.accessToken, result.refreshToken);
        if (!alive) co_return false;
        ++_session;
        setState(state().copyWith(std::nullopt, false, true, result.user));
        _connectSocket(result.accessToken);
        // A reply without a profile is still a sign-in; the profile is then fetched in the
        // background and the caller doesn't wait for it.
        if (!result.user) {
            detach(_loadProfile(), lcAuth);
        } else {
            co_await _deps.storage->saveUser(result.user->toJson());
        }
        co_return true;
    } catch (const std::exception& e) {
        qCDebug(lcAuth) << "sign-in failed:" << e.what();
        // Kept so that the message can be built after the handler, once the controller is known to
        // be alive.
        failure = std::current_exception();
    }
    if (!alive) co_return false;
    setState(
        state().copyWith(friendlyError(failure, QStringLiteral("登录失败，请稍后重试")), false));
    co_return false;
}

void AuthController::_connectSocket(const QString& token) {
    if (!_deps.socket) return;
    auto refresher = _deps.refresher;
    auto storage = _deps.storage;
    // The callbacks capture the shared pointers and not this, so they stay valid if the socket
    // outlives the controller. The first renews the token before reading it, the second just reads
    // what is stored.
    _deps.socket->configure([refresher, storage] { return renewAndRead(refresher, storage); },
                            [storage] { return storage->accessToken().value_or(QString()); });
    _deps.socket->start(token);
}

QCoro::Task<QString> AuthController::_refreshAccessToken() {
    return renewAndRead(_deps.refresher, _deps.storage);
}

// Runs detached and may outlast the controller, so it works from by-value arguments and touches no
// member.
QCoro::Task<> AuthController::_tellServiceSignedOut(std::shared_ptr<AuthApi> api,
                                                    QString refreshToken, QString accessToken) {
    try {
        co_await api->logout(refreshToken, accessToken);
    } catch (const std::exception& e) {
        // The tokens are gone here either way; at the service they expire.
        qCDebug(lcAuth) << "sign-out notice failed:" << e.what();
    }
}

QCoro::Task<> AuthController::logout() {
    auto alive = _alive.token();
    // The service ends the sign-in, so the refresh token stops working even
    // if a copy of it survives. Not waited for: signing out never hangs on
    // the network. Nothing to tell when the tokens were already cleared.
    const QString refreshToken = _deps.storage->refreshToken().value_or(QString());
    // Both tokens are read before the storage is cleared, since the notice to the service needs
    // them.
    const QString accessToken = _deps.storage->accessToken().value_or(QString());
    if (!refreshToken.isEmpty() || !accessToken.isEmpty()) {
        detach(_tellServiceSignedOut(_deps.api, refreshToken, accessToken), lcAuth);
    }
    co_await _deps.storage->clear();
    if (!alive) co_return;
    // A profile load still waiting for its reply then stops, and can't put the old user back into
    // the state or the cache.
    ++_session;
    if (_deps.socket) _deps.socket->stop();
    if (_deps.resetAccountScopedState) _deps.resetAccountScopedState();
    // A fresh state is used because copyWith could not clear the user.
    setState(AuthState{});
}

}  // namespace talvek

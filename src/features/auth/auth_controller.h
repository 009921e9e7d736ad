#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async/alive.h"
#include "core/async/clock.h"
#include "core/graph/controller.h"
#include "data/models/user.h"

namespace talvek {

class AuthApi;
class SocketService;
class TokenRefresher;
class TokenStorage;

// The session as the screens see it.
struct AuthState {
    bool loading = false;
    std::optional<User> user;
    std::optional<QString> error;
    bool loggedIn = false;

    // Fields not given keep their value, except `error`, which every copy
    // clears unless one is given (so a user cannot be cleared this way).
    AuthState copyWith(std::optional<QString> error = std::nullopt,
                       std::optional<bool> loading = std::nullopt,
                       std::optional<bool> loggedIn = std::nullopt,
                       std::optional<User> user = std::nullopt) const;
    bool operator==(const AuthState&) const = default;
};

// Owns the session: restores a stored one at start, signs in by password or
// SMS code, keeps the profile, connects the real-time link, signs out.
class AuthController final : public StateController<AuthState> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<TokenStorage> storage;
        std::shared_ptr<AuthApi> api;
        std::shared_ptr<TokenRefresher> refresher;
        SocketService* socket = nullptr;
        Clock* clock = nullptr;
        // Invalidates every provider that belongs to the signed-in account.
        std::function<void()> resetAccountScopedState;
    };
    explicit AuthController(Deps deps);

    QCoro::Task<bool> loginWithPassword(QString username, QString password);
    QCoro::Task<bool> loginWithCode(QString phone, QString code);
    // Raises ApiException on failure, for the caller to show.
    QCoro::Task<> sendCode(QString phone);
    QCoro::Task<> logout();

private:
    void _init();
    QCoro::Task<> _loadProfile();
    QCoro::Task<bool> _run(std::function<QCoro::Task<AuthResult>()> action);
    void _connectSocket(const QString& token);
    QCoro::Task<QString> _refreshAccessToken();
    static QCoro::Task<> _tellServiceSignedOut(std::shared_ptr<AuthApi> api, QString refreshToken,
                                               QString accessToken);

    Deps _deps;
    // Bumped on every sign-in and sign-out, so a profile load that outlives
    // its session never writes the previous user's profile into a new one.
    quint64 _session = 0;
    Alive _alive;
};

}  // namespace talvek

#pragma once

// Providers of the session: tokens, the HTTP client, the sign-in calls and
// who is signed in.

#include <memory>

#include "core/graph/graph.h"
#include "features/auth/auth_controller.h"
#include "features/chat/message_link.h"

namespace talvek {

class ApiClient;
class AuthApi;
class TokenRefresher;
class TokenStorage;

// Rises by one each time the session is found unauthorised.
extern const SettableProvider<int> unauthorizedSignalProvider;
// Tokens, cached user and device identifier over the preference store
// (protected by the store's secret protector).
extern const ValueProvider<std::shared_ptr<TokenStorage>> tokenStorageProvider;
// The HTTP client of every service API; raises the unauthorised signal when
// the session cannot be renewed.
extern const ValueProvider<std::shared_ptr<ApiClient>> apiClientProvider;
// The single-flight token renewal owned by the ApiClient.
extern const ValueProvider<std::shared_ptr<TokenRefresher>> tokenRefresherProvider;
// The sign-in calls.
extern const ValueProvider<std::shared_ptr<AuthApi>> authApiProvider;
// The session: who is signed in. Created when the root first watches it.
extern const ControllerProvider<AuthController> authControllerProvider;
// The signed-in user's id, read at the moment it is needed (none while
// nobody is signed in).
extern const ValueProvider<UserIdReader> currentUserIdProvider;

}  // namespace talvek

#pragma once

#include <optional>

#include "data/models/user.h"
#include "features/auth/auth_controller.h"

namespace talvek {

// The signed-in user as the session holds it; none while nobody is signed
// in (a view watches the session provider to follow it).
inline std::optional<User> signedInUser(const AuthState& session) {
    return session.loggedIn ? session.user : std::nullopt;
}

}  // namespace talvek

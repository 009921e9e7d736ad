#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace talvek {

// The "exp" of a JWT's payload as a time; none when the token is not a JWT
// (three dot-separated parts, a base64url JSON object in the middle) or
// "exp" is not written as an integer.
std::optional<QDateTime> jwtExpiry(const QString& token);

}  // namespace talvek

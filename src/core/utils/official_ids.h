#pragma once

#include <QString>

#include <optional>

namespace talvek {

// The account number of the service's own official account.
inline const QString kOfficialTalvekId = QStringLiteral("0000001");

// Whether an account number names the official account: "0000001" itself,
// or any integer literal of the same value (1, 01, +1), spaces around allowed.
bool isOfficialTalvekId(const std::optional<QString>& talvekId);

}  // namespace talvek

#pragma once

// Providers of the software update.

#include <memory>
#include <optional>

#include "core/graph/graph.h"
#include "features/update/update_info.h"

namespace talvek {

class UpdateService;

// Checks the service for a newer client.
extern const ValueProvider<std::shared_ptr<UpdateService>> updateServiceProvider;
// What the last successful version check of this run said (none before
// one): the rail's menu button shows its dot while it says a newer version
// exists. Not tied to the account.
extern const SettableProvider<std::optional<UpdateInfo>> knownUpdateProvider;

// Whether `known` says a newer version exists.
inline bool newerVersionKnown(const std::optional<UpdateInfo>& known) {
    return known && known->hasUpdate;
}

}  // namespace talvek

#pragma once

// Providers of the software update.

#include <memory>

#include "core/graph/graph.h"

namespace talvek {

class UpdateService;

// Checks the service for a newer client.
extern const ValueProvider<std::shared_ptr<UpdateService>> updateServiceProvider;

}  // namespace talvek

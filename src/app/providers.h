#pragma once

// The one table of every provider of the program. Views and controllers
// reach shared objects only through these declarations.

#include <memory>

#include "core/graph/graph.h"

namespace talvek {

class Clock;
class PreferenceStore;

// The clock of every timer and "now"; tests override it with a ManualClock.
extern const ValueProvider<Clock*> clockProvider;
// Always overridden at the root with the store opened by main().
extern const ValueProvider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;
// Rises by one each time the session is found unauthorised.
extern const SettableProvider<int> unauthorizedSignalProvider;

}  // namespace talvek

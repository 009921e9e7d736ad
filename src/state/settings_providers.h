#pragma once

// Providers of the user's local settings.

#include "core/graph/graph.h"

namespace talvek {

// Whether Enter sends (true) or Ctrl+Enter sends (false), as the user chose.
// Until the local settings exist, Enter sends (that setting's default).
extern const SettableProvider<bool> sendWithEnterProvider;

}  // namespace talvek

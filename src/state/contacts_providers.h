#pragma once

// Providers of the contacts: the friend list and what follows from it.

#include <QSet>
#include <QString>

#include "core/graph/graph.h"

namespace talvek {

// The ids of friends whose account number is the official one. Empty until
// the friend list exists: it is to watch friendsProvider and recompute.
extern const ValueProvider<QSet<QString>> officialUserIdsProvider;

}  // namespace talvek

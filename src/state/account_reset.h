#pragma once

namespace talvek {

class Graph;

// Drops everything that belongs to the signed-in account, in a fixed order,
// so that the next sign-in starts from empty state.
void resetAccountScopedState(Graph& graph);

}  // namespace talvek

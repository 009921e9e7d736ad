#pragma once

// What a test of signing out asks of a graph: which of the signed-in
// account's lists exist.

#include <QStringList>

#include "core/graph/graph.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"

namespace talvek::test {

// The account-scoped lists that exist now, by name.
inline QStringList accountListsIn(const Graph& graph) {
    QStringList out;
    if (graph.exists(friendsProvider)) out << "friends";
    if (graph.exists(friendRequestsProvider)) out << "requests";
    if (graph.exists(conversationsProvider)) out << "conversations";
    if (graph.exists(groupsProvider)) out << "groups";
    return out;
}

}  // namespace talvek::test

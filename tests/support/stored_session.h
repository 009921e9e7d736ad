#pragma once

#include <memory>

#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

namespace talvek::test {

// A client's own graph over its own in-memory preferences (or `store`, an
// instance slot's), holding the session of `account` as a restart would find
// it: tokens and cached user stored, nothing created yet. `more` overrides
// other providers (a clock).
inline std::unique_ptr<Graph> graphWithStoredSession(const ReferenceService::Account& account,
                                                     std::vector<Override> more = {},
                                                     std::shared_ptr<PreferenceStore> store = {}) {
    if (!store) store = PreferenceStore::inMemory();
    more.push_back(preferenceStoreProvider.overrideWithValue(store));
    auto graph = std::make_unique<Graph>(std::move(more));
    auto storage = graph->read(tokenStorageProvider);
    runVoid(storage->save(account.accessToken, account.refreshToken));
    runVoid(storage->saveUser(account.user));
    return graph;
}

}  // namespace talvek::test

#include "state/update_providers.h"

#include "core/config/app_config.h"
#include "core/storage/token_storage.h"
#include "features/update/update_service.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

const ValueProvider<std::shared_ptr<UpdateService>> updateServiceProvider(
    "updateServiceProvider", [](Ref& ref) {
        UpdateService::Deps deps;
        // The storage is read at each check, so the identifier is made and
        // stored there on first use.
        Graph* graph = &ref.graph();
        deps.deviceId = [graph] { return graph->read(tokenStorageProvider)->deviceId(); };
        deps.clock = ref.read(clockProvider);
        deps.baseUrl = AppConfig::baseUrl();
        return std::make_shared<UpdateService>(std::move(deps));
    });

const SettableProvider<std::optional<UpdateInfo>> knownUpdateProvider("knownUpdateProvider",
                                                                      std::nullopt);

}  // namespace talvek

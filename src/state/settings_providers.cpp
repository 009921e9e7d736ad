/*
 * Builds two separate lines of settings. The local ones run from the preference store through
 * SettingsStore to the notifier and need no session. The privacy ones run through SettingsApi and
 * the session's HTTP client.
 */
#include "state/settings_providers.h"

#include "core/storage/settings_store.h"
#include "data/api/settings_api.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

const ValueProvider<std::shared_ptr<SettingsStore>> settingsStoreProvider(
    "settingsStoreProvider",
    [](Ref& ref) { return std::make_shared<SettingsStore>(ref.watch(preferenceStoreProvider)); });

const ControllerProvider<AppSettingsNotifier> appSettingsProvider(
    "appSettingsProvider",
    [](Ref& ref) { return new AppSettingsNotifier(ref.watch(settingsStoreProvider)); });

// Shares the ApiClient with the sign-in calls, so a session that cannot be renewed during a
// privacy call raises the same unauthorised signal.
const ValueProvider<std::shared_ptr<SettingsApi>> settingsApiProvider(
    "settingsApiProvider",
    [](Ref& ref) { return std::make_shared<SettingsApi>(ref.watch(apiClientProvider)); });

const ControllerProvider<PrivacyController> privacyProvider("privacyProvider", [](Ref& ref) {
    return new PrivacyController(ref.read(settingsApiProvider));
});

}  // namespace talvek

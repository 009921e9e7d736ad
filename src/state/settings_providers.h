#pragma once

// Providers of the settings: the local ones of this instance slot and the
// account's privacy settings on the service.

#include <memory>

#include "core/graph/graph.h"
#include "features/settings/app_settings_notifier.h"
#include "features/settings/privacy_controller.h"

namespace talvek {

class SettingsApi;
class SettingsStore;

// The local settings in the preference store.
extern const ValueProvider<std::shared_ptr<SettingsStore>> settingsStoreProvider;
// The local settings; read from the store once and never reset, so they
// carry over from one account to the next.
extern const ControllerProvider<AppSettingsNotifier> appSettingsProvider;
// The privacy calls.
extern const ValueProvider<std::shared_ptr<SettingsApi>> settingsApiProvider;
// The signed-in account's privacy settings, loaded on first watch.
extern const ControllerProvider<PrivacyController> privacyProvider;

}  // namespace talvek

#include "state/settings_providers.h"

namespace talvek {

const SettableProvider<bool> sendWithEnterProvider("sendWithEnterProvider", true);

}  // namespace talvek

#pragma once

#include <memory>

#include "core/graph/controller.h"
#include "core/storage/app_settings.h"

namespace talvek {

class SettingsStore;

// The local settings as the program sees them. A change shows at once and is
// written in the background; a failed write keeps the new value for this run.
class AppSettingsNotifier : public StateController<AppSettings> {
    Q_OBJECT
public:
    // The first state is what the store holds.
    explicit AppSettingsNotifier(std::shared_ptr<SettingsStore> store, QObject* parent = nullptr);

    void setNotify(bool value);
    void setNotifyDetail(bool value);
    void setNotifySound(bool value);
    void setSendWithEnter(bool value);
    // Publishes `settings` and writes all four values.
    void update(const AppSettings& settings);

private:
    std::shared_ptr<SettingsStore> _store;
};

}  // namespace talvek

#pragma once

#include <QString>

#include <memory>

#include "core/storage/app_settings.h"

namespace talvek {

class PreferenceStore;

// Keeps the local settings in the preference store, one boolean per key.
class SettingsStore {
public:
    static inline const QString notifyKey = QStringLiteral("set_notify");
    static inline const QString notifyDetailKey = QStringLiteral("set_notify_detail");
    static inline const QString notifySoundKey = QStringLiteral("set_notify_sound");
    static inline const QString sendWithEnterKey = QStringLiteral("set_send_with_enter");

    explicit SettingsStore(std::shared_ptr<PreferenceStore> store);
    virtual ~SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored settings; a missing or non-boolean key reads as its default.
    AppSettings load() const;
    // Writes all four keys, in the order above. False when a write could not
    // reach the file (the store keeps the values in memory regardless).
    virtual bool save(const AppSettings& settings);

private:
    std::shared_ptr<PreferenceStore> _store;
};

}  // namespace talvek

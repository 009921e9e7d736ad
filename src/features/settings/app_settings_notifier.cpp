/*
 * Keeps the local settings as observable state and passes each change on to the store. Each setter
 * copies the current state with one field replaced and hands it to update, which publishes first
 * and saves second.
 */
#include "features/settings/app_settings_notifier.h"

#include "core/storage/settings_store.h"
#include "core/utils/log_categories.h"

namespace talvek {

// The base class is initialised before _store, so load() runs while `store` still holds the
// pointer; it must not be null.
AppSettingsNotifier::AppSettingsNotifier(std::shared_ptr<SettingsStore> store, QObject* parent)
    : StateController<AppSettings>(store->load()), _store(std::move(store)) {
    setParent(parent);
}

void AppSettingsNotifier::setNotify(bool value) {
    update(state().copyWith({.notify = value}));
}

void AppSettingsNotifier::setNotifyDetail(bool value) {
    update(state().copyWith({.notifyDetail = value}));
}

void AppSettingsNotifier::setNotifySound(bool value) {
    update(state().copyWith({.notifySound = value}));
}

void AppSettingsNotifier::setSendWithEnter(bool value) {
    update(state().copyWith({.sendWithEnter = value}));
}

void AppSettingsNotifier::update(const AppSettings& settings) {
    setState(settings);
    // The new value holds for this run even when the file cannot take it.
    if (!_store->save(settings)) {
        qCDebug(lcSettings) << "the local settings could not be written; they hold for this run";
    }
}

}  // namespace talvek

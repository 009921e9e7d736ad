#include "core/storage/settings_store.h"

#include <QJsonValue>

#include "core/storage/preference_store.h"

namespace talvek {

namespace {

bool readFlag(const PreferenceStore& store, const QString& key, bool fallback) {
    const QJsonValue v = store.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

}  // namespace

SettingsStore::SettingsStore(std::shared_ptr<PreferenceStore> store) : _store(std::move(store)) {}

AppSettings SettingsStore::load() const {
    const AppSettings defaults;
    AppSettings s;
    s.notify = readFlag(*_store, notifyKey, defaults.notify);
    s.notifyDetail = readFlag(*_store, notifyDetailKey, defaults.notifyDetail);
    s.notifySound = readFlag(*_store, notifySoundKey, defaults.notifySound);
    s.sendWithEnter = readFlag(*_store, sendWithEnterKey, defaults.sendWithEnter);
    return s;
}

bool SettingsStore::save(const AppSettings& settings) {
    // Every key is written even when one fails: the others still reach the
    // file, and the store keeps them all for this run.
    bool ok = _store->setValue(notifyKey, settings.notify);
    ok = _store->setValue(notifyDetailKey, settings.notifyDetail) && ok;
    ok = _store->setValue(notifySoundKey, settings.notifySound) && ok;
    ok = _store->setValue(sendWithEnterKey, settings.sendWithEnter) && ok;
    return ok;
}

}  // namespace talvek

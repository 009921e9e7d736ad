/*
 * Reads and changes the privacy settings through one endpoint, with GET and PUT, and passes each
 * reply through asJsonMap so that callers receive an object.
 */
#include "data/api/settings_api.h"

#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "core/utils/json_readers.h"

namespace talvek {

QCoro::Task<QJsonObject> SettingsApi::getPrivacy() {
    const QJsonValue data = co_await _client->get(ApiEndpoints::privacySettings);
    co_return asJsonMap(data);
}

QCoro::Task<QJsonObject> SettingsApi::updatePrivacy(QJsonObject changes) {
    const QJsonValue data = co_await _client->put(ApiEndpoints::privacySettings, changes);
    co_return asJsonMap(data);
}

}  // namespace talvek

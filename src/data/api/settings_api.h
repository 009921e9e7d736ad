#pragma once

#include "data/api/widget_guard.h"

#include <QJsonObject>

#include <memory>

#include <qcoro/qcorotask.h>

namespace talvek {

class ApiClient;

// The account's privacy settings on the service. Failures are the HTTP
// client's ApiException; virtual so that callers can be driven by a
// stand-in.
class SettingsApi {
public:
    explicit SettingsApi(std::shared_ptr<ApiClient> client) : _client(std::move(client)) {}
    virtual ~SettingsApi() = default;
    SettingsApi(const SettingsApi&) = delete;
    SettingsApi& operator=(const SettingsApi&) = delete;

    // Every setting the service holds; anything but an object reads as empty.
    virtual QCoro::Task<QJsonObject> getPrivacy();
    // Sends only `changes`; yields the service's settings after the change
    // (may be empty when the service says no more than "done").
    virtual QCoro::Task<QJsonObject> updatePrivacy(QJsonObject changes);

protected:
    SettingsApi() = default;  // for fakes

private:
    std::shared_ptr<ApiClient> _client;
};

}  // namespace talvek

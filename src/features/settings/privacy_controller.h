#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/graph/async_controller.h"

namespace talvek {

class SettingsApi;

// The signed-in account's privacy settings as the service holds them,
// loaded on first use. Keys the client does not know stay in the object and
// are never sent back.
class PrivacyController : public AsyncController<QJsonObject> {
    Q_OBJECT
public:
    explicit PrivacyController(std::shared_ptr<SettingsApi> api, QObject* parent = nullptr);

    // Shows `value` at once and sends only this key. The service's answer,
    // when it holds settings, replaces the state. On failure the switch goes
    // back to the opposite of `value` and the ApiException is raised.
    QCoro::Task<> set(QString key, bool value);

protected:
    QCoro::Task<QJsonObject> build() override;

private:
    std::shared_ptr<SettingsApi> _api;
};

}  // namespace talvek

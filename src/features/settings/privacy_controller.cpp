#include "features/settings/privacy_controller.h"

#include <exception>

#include "data/api/settings_api.h"

namespace talvek {

PrivacyController::PrivacyController(std::shared_ptr<SettingsApi> api, QObject* parent)
    : _api(std::move(api)) {
    setParent(parent);
}

QCoro::Task<QJsonObject> PrivacyController::build() {
    return _api->getPrivacy();
}

QCoro::Task<> PrivacyController::set(QString key, bool value) {
    auto alive = _alive.token();
    auto api = _api;
    QJsonObject optimistic = data() ? *data() : QJsonObject();
    optimistic.insert(key, value);
    setData(optimistic);

    QJsonObject change;
    change.insert(key, value);
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        answer = co_await api->updatePrivacy(std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only this switch goes back: another change sent meanwhile keeps
        // the value it has by now.
        if (alive) {
            QJsonObject reverted = data() ? *data() : QJsonObject();
            reverted.insert(key, !value);
            setData(reverted);
        }
        std::rethrow_exception(failure);
    }
    // An empty answer says no more than "done": the new value stands.
    if (alive && !answer.isEmpty()) setData(answer);
}

}  // namespace talvek

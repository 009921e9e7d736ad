#include "features/update/update_service.h"

#include <QJsonObject>
#include <QJsonValue>

#include <memory>

#include "core/async/clock.h"
#include "core/config/api_endpoints.h"
#include "core/config/app_config.h"
#include "core/network/http_client.h"
#include "core/utils/json_readers.h"

namespace talvek {

UpdateService::UpdateService(Deps deps) : _deps(std::move(deps)) {
    if (!_deps.clock) _deps.clock = &Clock::system();
}

QCoro::Task<UpdateInfo> UpdateService::fetch() {
    const QString deviceId = _deps.deviceId ? _deps.deviceId() : QString();
    HttpOptions options;
    options.baseUrl = _deps.baseUrl;
    options.connectTimeoutMs = 15'000;
    options.receiveTimeoutMs = 20'000;
    // No session token and no x-client-version: the check asks as this
    // installation, not as a signed-in user.
    options.defaultHeaders = {
        {"User-Agent", AppConfig::userAgent(AppConfig::platform).toUtf8()},
        {"x-platform", AppConfig::platform.toUtf8()},
        {"x-device-id", deviceId.toUtf8()},
        {"x-app-version", AppConfig::version.toUtf8()},
        {"Cache-Control", "no-cache"},
        {"Pragma", "no-cache"},
    };
    // Its own client, dropped when this check ends, whatever the outcome.
    auto client = std::make_shared<HttpClient>(options, *_deps.clock);

    HttpRequest request;
    request.method = "GET";
    // The time makes every check a new URL, so no cache on the way answers.
    request.path = ApiEndpoints::appVersion() + QStringLiteral("&_t=") +
                   QString::number(_deps.clock->now().toMSecsSinceEpoch());
    const HttpResponse response = co_await client->send(std::move(request));

    if (!response.body.isObject()) throw UpdateCheckError(QStringLiteral("版本接口返回异常"));
    const QJsonObject body = response.body.toObject();
    if (body.value(QStringLiteral("success")) == QJsonValue(false)) {
        const QString text = asText(body.value(QStringLiteral("message"))).trimmed();
        throw UpdateCheckError(text.isEmpty() ? QStringLiteral("版本检查失败") : text);
    }
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!data.isObject()) throw UpdateCheckError(QStringLiteral("版本接口缺少 data"));
    co_return UpdateInfo::fromJson(data.toObject());
}

}  // namespace talvek

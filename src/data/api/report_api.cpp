/*
 * Builds the report body and posts it, passing the user identifier through idValue so that a
 * numeric one travels as a JSON number. A reason is sent trimmed.
 */
#include "data/api/report_api.h"

#include <QJsonObject>

#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "data/api/request_ids.h"

namespace talvek {

QCoro::Task<> ReportApi::submitReport(QString reason, QString reportedUserId, QString type) {
    QJsonObject body{
        {QStringLiteral("reportedUserId"), idValue(reportedUserId)},
        {QStringLiteral("type"), type},
    };
    const QString text = reason.trimmed();
    if (!text.isEmpty()) body.insert(QStringLiteral("reason"), text);
    co_await _client->post(ApiEndpoints::reportSubmit, body);
}

}  // namespace talvek

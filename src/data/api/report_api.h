#pragma once

#include "data/api/widget_guard.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace talvek {

class ApiClient;

// Reports a user to the service. Failures are the HTTP client's
// ApiException; virtual so that callers can be driven by a stand-in.
class ReportApi {
public:
    explicit ReportApi(std::shared_ptr<ApiClient> client) : _client(std::move(client)) {}
    virtual ~ReportApi() = default;
    ReportApi(const ReportApi&) = delete;
    ReportApi& operator=(const ReportApi&) = delete;

    // A blank reason is not sent.
    virtual QCoro::Task<> submitReport(QString reason, QString reportedUserId, QString type);

protected:
    ReportApi() = default;  // for fakes

private:
    std::shared_ptr<ApiClient> _client;
};

}  // namespace talvek

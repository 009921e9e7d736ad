#pragma once

// A scripted stand-in for the report call: every report is recorded as
// "<type>|<reason>|<reported user>"; it succeeds at once, or fails with
// `error` when that is set.

#include <QStringList>

#include <exception>

#include "data/api/report_api.h"

namespace talvek::test {

class FakeReportApi final : public ReportApi {
public:
    QStringList reports;
    std::exception_ptr error;

    QCoro::Task<> submitReport(QString reason, QString reportedUserId, QString type) override {
        reports << type + u'|' + reason + u'|' + reportedUserId;
        if (error) std::rethrow_exception(error);
        co_return;
    }
};

}  // namespace talvek::test

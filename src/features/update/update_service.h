#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "features/update/update_info.h"

namespace talvek {

class Clock;

// A version reply the client cannot use; `message` says why, fit to show.
class UpdateCheckError : public std::runtime_error {
public:
    explicit UpdateCheckError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

// Asks the service whether a newer client exists. Each check makes its own
// short-lived HTTP client without the session's token: the question needs
// no sign-in. Virtual so that callers can be driven by a stand-in.
class UpdateService {
public:
    struct Deps {
        // The installation's device identifier (made on first use).
        std::function<QString()> deviceId;
        Clock* clock = nullptr;
        QString baseUrl;
    };

    explicit UpdateService(Deps deps);
    virtual ~UpdateService() = default;
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The service's answer. Throws UpdateCheckError when the reply is not a
    // usable version answer, and the HTTP client's HttpError when the
    // exchange fails or its status is not 2xx.
    virtual QCoro::Task<UpdateInfo> fetch();

protected:
    UpdateService() = default;  // for fakes

private:
    Deps _deps;
};

}  // namespace talvek

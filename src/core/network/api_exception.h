#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace talvek {

// The one error of service calls. `message` is what to show (may be empty);
// `data` is the reply body that carried the failure (the envelope object, or
// the body of a failed HTTP status), none when no reply arrived.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, std::optional<QJsonValue> data = std::nullopt);

    const QString& message() const { return _message; }
    const std::optional<QJsonValue>& data() const { return _data; }

    // `message` trimmed, or "请求失败，请稍后重试" when that is empty.
    QString displayMessage() const;
    // The display message in UTF-8.
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    std::optional<QJsonValue> _data;
    QByteArray _what;
};

// Turns any caught error into one line for the user: an ApiException's
// display message; otherwise the error's text (what()) trimmed, with an
// "ApiException(...): " prefix taken off; `fallback` when nothing is left.
QString friendlyError(std::exception_ptr error, const QString& fallback);
QString friendlyError(const std::exception& error, const QString& fallback);

}  // namespace talvek

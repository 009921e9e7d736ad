/*
 * Gives each failure one line of text fit to show. An ApiException supplies its own display
 * message; other exceptions are read through what(), and the exception_ptr overload rethrows so
 * that both overloads share the same choice.
 */
#include "core/network/api_exception.h"

#include <QRegularExpression>

namespace talvek {

ApiException::ApiException(QString message, std::optional<QJsonValue> data)
    : _message(std::move(message)), _data(std::move(data)) {
    // Encoded once here because what() is noexcept and hands out a pointer into these bytes.
    _what = displayMessage().toUtf8();
}

QString ApiException::displayMessage() const {
    const QString trimmed = _message.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("请求失败，请稍后重试") : trimmed;
}

namespace {

QString friendlyFromText(const QString& raw, const QString& fallback) {
    QString text = raw.trimmed();
    if (text.isEmpty()) return fallback;
    // Errors that were turned into text elsewhere keep a type prefix.
    static const QRegularExpression prefixed(QStringLiteral("^ApiException\\([^)]*\\):\\s*(.*)$"));
    const QRegularExpressionMatch m = prefixed.match(text);
    // "ApiException(500): busy" becomes "busy"; with nothing after the colon the fallback is used.
    if (m.hasMatch()) {
        const QString rest = m.captured(1).trimmed();
        return rest.isEmpty() ? fallback : rest;
    }
    return text;
}

}  // namespace

QString friendlyError(const std::exception& error, const QString& fallback) {
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) return api->displayMessage();
    return friendlyFromText(QString::fromUtf8(error.what()), fallback);
}

QString friendlyError(std::exception_ptr error, const QString& fallback) {
    // Rethrowing a null pointer is undefined, so it has to be caught here.
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return friendlyError(e, fallback);
    } catch (...) {
        return fallback;
    }
}

}  // namespace talvek

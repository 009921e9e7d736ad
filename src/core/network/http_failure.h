#pragma once

#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

#include <optional>

namespace talvek {

// What went wrong with one HTTP exchange, in the terms the error texts are
// chosen by.
enum class HttpErrorKind {
    connectionTimeout,  // no connection (TCP, TLS, request on the wire) within the limit
    sendTimeout,        // the request body stopped moving
    receiveTimeout,     // the reply stopped arriving
    badCertificate,     // the server's certificate was rejected
    badResponse,        // a reply arrived with a status outside 200 to 299
    cancel,             // the request was aborted
    connectionError,    // the connection could not be made or broke
    unknown,
};

// The underlying error behind a transport failure.
struct FailureCause {
    enum class Type {
        tls,     // a TLS failure (handshake, protocol, certificate)
        socket,  // a socket failure: `message` plus the operating system's text
        other,
    };
    Type type = Type::other;
    QString message;
    QString osMessage;  // socket failures: the operating-system error text, may be empty
};

// One failed exchange: pure data, so the texts can be chosen without a
// network.
struct HttpFailure {
    HttpErrorKind kind = HttpErrorKind::unknown;
    std::optional<int> status;       // the reply's status, when a reply arrived
    std::optional<QJsonValue> body;  // the reply's decoded body, when a reply arrived
    std::optional<FailureCause> cause;
    QString message;  // the failure's own text (English, from the network stack)
};

// Classifies a finished reply that did not succeed. `status` is the HTTP
// status when one arrived (then `body` is its decoded body); `sslErrors`
// are the certificate errors reported during the handshake; `host` names
// the server for the host-lookup text. `viaProxy` says the connection went
// to a proxy, whose refusal Qt reports as the server's for plain HTTP.
HttpFailure classifyNetworkError(QNetworkReply::NetworkError code, const QString& errorString,
                                 const QString& host, const QList<QSslError>& sslErrors,
                                 std::optional<int> status, std::optional<QJsonValue> body,
                                 bool viaProxy = false);

// True when Qt reports `code` only because of the reply's HTTP status (the
// status itself then decides).
bool isHttpStatusError(QNetworkReply::NetworkError code);

// The user-facing text of a failed exchange; never empty.
QString messageFromHttpError(const HttpFailure& failure);

// A text for a network-level cause, or none when the cause says nothing
// the user can act on.
std::optional<QString> networkHint(const std::optional<FailureCause>& cause);

}  // namespace talvek

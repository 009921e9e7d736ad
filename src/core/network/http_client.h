#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/http_failure.h"

class QNetworkAccessManager;

namespace talvek {

class Clock;

// Bytes sent so far and the total, while a request body is being sent.
using ProgressCallback = std::function<void(qint64 sent, qint64 total)>;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request, kept as data so that it can be sent again unchanged.
struct HttpRequest {
    QByteArray method = "GET";
    QString path;  // relative to the base URL; may already carry an encoded query
    QList<QPair<QString, QString>> query;  // more query parameters, encoded when sent
    std::optional<QByteArray> body;
    QByteArray contentType;
    HeaderList headers;  // on top of the client's default headers
    ProgressCallback onSendProgress;

    // Replaces every header of that name (names compare without case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 0;
    QJsonValue body;  // decoded: JSON when it parses, else the text
};

// A failed exchange, with the request that failed (for a retry).
class HttpError : public std::exception {
public:
    HttpError(HttpFailure failure, HttpRequest request);
    const HttpFailure& failure() const { return _failure; }
    const HttpRequest& request() const { return _request; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    HttpFailure _failure;
    HttpRequest _request;
    QByteArray _what;
};

// Sees every request before it is sent and every failure before it reaches
// the caller.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequest& request) = 0;
    // Returns a reply that replaces the failure, or throws (normally the
    // same HttpError) to pass the failure on.
    virtual QCoro::Task<HttpResponse> onError(HttpError error) = 0;
};

struct HttpOptions {
    QString baseUrl;
    HeaderList defaultHeaders;
    // Until the connection is up: TCP connected, TLS negotiated, and the
    // request handed to the socket (or body bytes flowing).
    qint64 connectTimeoutMs = 15'000;
    // Once connected, the longest pause in the exchange: no body byte sent
    // and no reply byte received for this long ends it.
    qint64 receiveTimeoutMs = 20'000;
};

// One HTTP client over its own QNetworkAccessManager: base URL, default
// headers, time limits on the clock, decoded reply bodies, failures
// classified as HttpFailure. TLS errors are never ignored. Requests run
// concurrently; a request in flight keeps its client alive.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    HttpClient(HttpOptions options, Clock& clock);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
        _interceptor = std::move(interceptor);
    }
    const HttpOptions& options() const { return _options; }

    // Through the interceptor, when there is one. Throws HttpError.
    QCoro::Task<HttpResponse> fetch(HttpRequest request);
    // Straight to the network, without the interceptor. Throws HttpError.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // Ends every request still out at once: whoever awaits one gets a
    // cancellation, and nothing of it (its timers on the clock included)
    // runs later.
    void abortAll();

private:
    static QCoro::Task<HttpResponse> fetchVia(std::shared_ptr<HttpClient> self,
                                              HttpRequest request);
    static QCoro::Task<HttpResponse> sendVia(std::shared_ptr<HttpClient> self, HttpRequest request);

    HttpOptions _options;
    Clock* _clock;
    std::unique_ptr<QNetworkAccessManager> _nam;
    std::shared_ptr<HttpInterceptor> _interceptor;
};

// The body of a JSON request: objects and lists as JSON documents, other
// values as JSON text; none for null or undefined.
std::optional<QByteArray> encodeJsonBody(const QJsonValue& data);

// A file for a multipart upload.
struct MultipartFile {
    QByteArray bytes;
    QString fileName;
    QString mediaType;
};

// A "multipart/form-data" body with one part `name` holding the file; sets
// the body and its content type (with a fresh boundary) on `request`.
void setMultipartBody(HttpRequest& request, const QString& name, const MultipartFile& file);

}  // namespace talvek

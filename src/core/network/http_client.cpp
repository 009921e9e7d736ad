/*
 * Sends requests through Qt's network manager and turns each reply into an HttpResponse or an
 * HttpError. Both fetch and send end in sendVia; fetch first lets the interceptor change the
 * request and afterwards lets it answer for a failure. sendVia starts the reply and waits on a
 * ReplyWatch, which the signal handlers and timers share to record progress, timeouts and
 * certificate errors. The outcome is read only after the watch's Deferred resolves, and a timeout
 * recorded there outranks the error code Qt reports.
 */
#include "core/network/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include "core/async/clock.h"
#include "core/async/deferred.h"
#include "core/network/response_envelope.h"

namespace talvek {

// ---- requests ---------------------------------------------------------------

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    // Old entries go first, so a retry's new Authorization never sits behind a stale one that
    // header() would find before it.
    headers.removeIf(
        [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

HttpError::HttpError(HttpFailure failure, HttpRequest request)
    : _failure(std::move(failure)), _request(std::move(request)) {
    _what = QByteArrayLiteral("HTTP request failed: ") + _failure.message.toUtf8();
    if (_failure.status) _what += " (status " + QByteArray::number(*_failure.status) + ")";
}

std::optional<QByteArray> encodeJsonBody(const QJsonValue& data) {
    if (data.isNull() || data.isUndefined()) return std::nullopt;
    if (data.isObject()) return QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
    if (data.isArray()) return QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: write it as the only element of a list and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact);
    // The string a is wrapped as ["a"], five bytes; taking three from offset 1 leaves "a" with its
    // quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

namespace {

// Form field values may not break out of their quotes or header line.
QByteArray quotedFormValue(const QString& value) {
    QByteArray out = value.toUtf8();
    // A file named a"b is sent as a%22b, so the quote cannot end the filename early.
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

QByteArray headerSafe(const QString& value) {
    QByteArray out = value.toUtf8();
    // Line breaks are dropped here rather than escaped, since this value stands outside quotes in
    // its header line.
    out.replace('\r', "").replace('\n', "");
    return out;
}

}  // namespace

void setMultipartBody(HttpRequest& request, const QString& name, const MultipartFile& file) {
    // The boundary must not occur within the file's bytes. Sixteen random bytes, written as 32 hex
    // digits, make that improbable without scanning the file.
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::global()->generate(random.begin(), random.end());
    const QByteArray boundary = "----TalvekFormBoundary" + random.toHex();
    const QByteArray mediaType = file.mediaType.isEmpty() ? QByteArray("application/octet-stream")
                                                          : headerSafe(file.mediaType);
    QByteArray body;
    body.reserve(file.bytes.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + quotedFormValue(name) + "\"; filename=\"" +
            quotedFormValue(file.fileName) + "\"\r\n";
    body += "Content-Type: " + mediaType + "\r\n\r\n";
    body += file.bytes;
    // The line break before the closing boundary belongs to the delimiter, not to the file's
    // content.
    body += "\r\n--" + boundary + "--\r\n";
    request.body = std::move(body);
    request.contentType = "multipart/form-data; boundary=" + boundary;
}

// ---- one exchange -------------------------------------------------------------

namespace {

// Follows one reply: its time limits, its certificate errors, its end.
struct ReplyWatch {
    // Resolves to true when the reply finished, and to false when it was destroyed first.
    Deferred<bool> finished;
    // Holds the connect limit first and the idle limit afterwards, so only one of them is armed at
    // a time.
    Timer timer;
    bool connected = false;
    // Decides whether an idle timeout is reported as a send or a receive timeout; sendVia sets it
    // to false when there is a body to send.
    bool bodySent = true;
    qint64 lastActivity = 0;
    // Set just before our own abort(), which Qt would otherwise report like any other
    // cancellation.
    std::optional<HttpErrorKind> timedOut;
    QList<QSslError> sslErrors;
};

// Progress only updates lastActivity; the timer works out the real pause when it fires and rearms
// for the remainder. With a limit of 20000 ms and the last activity 15000 ms after arming, it
// fires at 20000, finds 5000 ms idle, waits 15000 more and ends the request at 35000 if nothing
// else moved.
void armIdleTimer(const std::shared_ptr<ReplyWatch>& w, QNetworkReply* reply, Clock* clock,
                  qint64 limit, qint64 delay) {
    // The watch owns the timer, so the timer's callback must not own the watch in turn.
    std::weak_ptr<ReplyWatch> weak = w;
    w->timer = clock->singleShot(delay, reply, [weak, reply, clock, limit] {
        auto w = weak.lock();
        if (!w) return;
        const qint64 idle = clock->monotonicMs() - w->lastActivity;
        if (idle < limit) {
            armIdleTimer(w, reply, clock, limit, limit - idle);
            return;
        }
        // Recorded before abort(), because abort() makes the reply emit finished and the waiting
        // coroutine then reads this field.
        w->timedOut = w->bodySent ? HttpErrorKind::receiveTimeout : HttpErrorKind::sendTimeout;
        reply->abort();
    });
}

void watchReply(const std::shared_ptr<ReplyWatch>& w, QNetworkReply* reply, Clock* clock,
                const HttpOptions& options, const ProgressCallback& onSendProgress) {
    const qint64 idleLimit = options.receiveTimeoutMs;
    std::weak_ptr<ReplyWatch> weak = w;
    w->timer = clock->singleShot(options.connectTimeoutMs, reply, [weak, reply] {
        auto w = weak.lock();
        if (!w || w->connected) return;
        w->timedOut = HttpErrorKind::connectionTimeout;
        reply->abort();
    });
    // Any sign that the connection is up ends the connect limit and starts
    // the idle limit; every later sign of progress restarts the idle limit.
    auto progress = [w, reply, clock, idleLimit] {
        w->lastActivity = clock->monotonicMs();
        if (!w->connected) {
            w->connected = true;
            // Assigning the new timer replaces the connect timer held in the same field.
            armIdleTimer(w, reply, clock, idleLimit, idleLimit);
        }
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [w, progress] {
        w->bodySent = true;
        progress();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, progress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [w, progress] {
        w->bodySent = true;
        progress();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [w, progress, onSendProgress](qint64 sent, qint64 total) {
                         // A report of zero bytes sent is no sign of a connection, so it must not
                         // end the connect limit.
                         if (sent > 0) progress();
                         if (total > 0 && sent >= total) w->bodySent = true;
                         // Qt gives a total of -1 when the size is unknown; callers only see
                         // totals they can divide by.
                         if (onSendProgress && total > 0) onSendProgress(sent, total);
                     });
    // The errors are only noted, never ignored, so the handshake still fails and the list later
    // explains why.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [w](const QList<QSslError>& errors) { w->sslErrors += errors; });
    QObject::connect(reply, &QNetworkReply::finished, reply, [w] {
        w->timer.reset();
        w->finished.resolve(true);
    });
    // A reply deleted under us (its manager went away) must not leave the
    // request waiting for ever.
    QObject::connect(reply, &QObject::destroyed, [w] {
        w->timer.reset();
        w->finished.resolve(false);
    });
}

// Joins base, path and query. A base ending in "/v1//" and the path "/x" give "/v1/x"; the pair q,
// "a b" then adds "?q=a%20b", or "&q=a%20b" if the path already holds a question mark. No slash is
// inserted, so the path has to bring its own.
QUrl requestUrl(const QString& baseUrl, const HttpRequest& request) {
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QString text = base + request.path;
    if (!request.query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : request.query) {
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        text += (request.path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                pairs.join(QLatin1Char('&'));
    }
    return QUrl(text, QUrl::TolerantMode);
}

// Whether requests to `url` go through a proxy.
bool goesViaProxy(QNetworkAccessManager* nam, const QUrl& url) {
    QNetworkProxy proxy = nam->proxy();
    // DefaultProxy means that none was set on the manager, so its factory, or else the
    // application-wide setting, is asked. Only the first proxy offered counts, and an empty list
    // means a direct connection.
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(url);
        const QList<QNetworkProxy> proxies = nam->proxyFactory()
                                                 ? nam->proxyFactory()->queryProxy(query)
                                                 : QNetworkProxyFactory::proxyForQuery(query);
        proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    }
    return proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy;
}

QString timeoutText(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::connectionTimeout:
            return QStringLiteral("The connection could not be made in time");
        case HttpErrorKind::sendTimeout:
            return QStringLiteral("The request body stopped moving");
        default:
            return QStringLiteral("The reply stopped arriving");
    }
}

}  // namespace

HttpClient::HttpClient(HttpOptions options, Clock& clock)
    : _options(std::move(options)),
      _clock(&clock),
      _nam(std::make_unique<QNetworkAccessManager>()) {
    // Time limits are ours (on the clock); Qt's own would not tell the kinds
    // apart.
    _nam->setTransferTimeout(0);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequest request) {
    // shared_from_this() requires the client to be owned by a shared_ptr; the coroutine's copy
    // then keeps it alive until the request ends.
    return fetchVia(shared_from_this(), std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    return sendVia(shared_from_this(), std::move(request));
}

void HttpClient::abortAll() {
    // Replies are the manager's children; one that finished has already
    // been handed on and is waiting for its deferred deletion.
    const auto replies = _nam->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies) {
        // The abort surfaces in sendVia as OperationCanceledError with no timeout recorded, which
        // is classified as a cancellation.
        if (reply->isRunning()) reply->abort();
    }
}

QCoro::Task<HttpResponse> HttpClient::fetchVia(std::shared_ptr<HttpClient> self,
                                               HttpRequest request) {
    // A copy of the pointer, so the interceptor that saw the request also sees its failure, even
    // if setInterceptor is called in between.
    std::shared_ptr<HttpInterceptor> interceptor = self->_interceptor;
    if (!interceptor) {
        HttpResponse response = co_await sendVia(self, std::move(request));
        co_return response;
    }
    interceptor->onRequest(request);
    std::optional<HttpError> failed;
    try {
        HttpResponse response = co_await sendVia(self, request);
        co_return response;
    } catch (const HttpError& e) {
        // Kept for later because co_await is not allowed inside a catch handler.
        failed = e;
    }
    HttpResponse replaced = co_await interceptor->onError(std::move(*failed));
    co_return replaced;
}

QCoro::Task<HttpResponse> HttpClient::sendVia(std::shared_ptr<HttpClient> self,
                                              HttpRequest request) {
    QNetworkRequest q(requestUrl(self->_options.baseUrl, request));
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& [name, value] : self->_options.defaultHeaders) q.setRawHeader(name, value);
    // Applied after the defaults: setting a raw header again overwrites it, so the request's own
    // value wins.
    for (const auto& [name, value] : request.headers) q.setRawHeader(name, value);
    if (request.body) {
        q.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType.isEmpty()
                                                            ? QByteArray("application/json")
                                                            : request.contentType);
    }

    QNetworkAccessManager* nam = self->_nam.get();
    const QByteArray body = request.body.value_or(QByteArray());
    QNetworkReply* reply = nullptr;
    // A GET leaves out any body set on the request. A DELETE with a body has to take the custom
    // route below, as deleteResource() accepts none.
    if (request.method == "GET") {
        reply = nam->get(q);
    } else if (request.method == "DELETE" && !request.body) {
        reply = nam->deleteResource(q);
    } else if (request.method == "POST") {
        reply = nam->post(q, body);
    } else if (request.method == "PUT") {
        reply = nam->put(q, body);
    } else {
        reply = nam->sendCustomRequest(q, request.method, body);
    }

    auto watch = std::make_shared<ReplyWatch>();
    // Without a body there is nothing to send, so a stall must count as a missing reply.
    watch->bodySent = body.isEmpty();
    watch->lastActivity = self->_clock->monotonicMs();
    watchReply(watch, reply, self->_clock, self->_options, request.onSendProgress);
    // Turns null if the reply is deleted, which also covers a deletion between the finished signal
    // and this coroutine resuming.
    QPointer<QNetworkReply> guard(reply);
    const bool intact = co_await watch->finished;

    if (!intact || !guard) {
        HttpFailure gone{
            HttpErrorKind::cancel, {}, {}, {}, QStringLiteral("The request was dropped")};
        throw HttpError(std::move(gone), std::move(request));
    }
    // Removes the handlers, and with them their shared pointers to the watch, before the deferred
    // deletion emits destroyed.
    reply->disconnect();
    reply->deleteLater();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttr.isValid() ? std::optional<int>(statusAttr.toInt()) : std::nullopt;
    const QByteArray bytes = reply->isReadable() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError code = reply->error();

    // Checked before Qt's code: our abort leaves OperationCanceledError there, which would turn a
    // timeout into a cancellation.
    if (watch->timedOut) {
        HttpFailure f{*watch->timedOut, {}, {}, {}, timeoutText(*watch->timedOut)};
        throw HttpError(std::move(f), std::move(request));
    }
    // NoError alone is not enough: a 304 can come without an error and still has to fail, while
    // 204 passes. A reply with no status at all is accepted and reported as 200.
    const bool statusOk = !status || (*status >= 200 && *status <= 299);
    if (code == QNetworkReply::NoError && statusOk) {
        co_return HttpResponse{status.value_or(200), decodeBody(bytes)};
    }
    std::optional<QJsonValue> failedBody;
    // Without a status no HTTP reply arrived, so there is no body to report.
    if (status) failedBody = decodeBody(bytes);
    HttpFailure f =
        classifyNetworkError(code, reply->errorString(), reply->url().host(), watch->sslErrors,
                             status, std::move(failedBody), goesViaProxy(nam, reply->url()));
    throw HttpError(std::move(f), std::move(request));
}

}  // namespace talvek

#pragma once

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/async/alive.h"
#include "core/config/app_config.h"
#include "core/network/http_client.h"

namespace talvek {

class AuthInterceptor;
class Clock;
class TokenRefresher;
class TokenStorage;

// The one gateway to the service's REST interface. Every verb yields the
// payload unwrapped from the service's envelope, or throws ApiException
// with a message fit to show.
//
// Two HTTP clients share the base URL, the time limits and the identity
// headers: the main one carries the AuthInterceptor; the refresh client
// has none and serves only the token renewal, the one retry after it and
// the sign-out notice.
// A request in flight keeps what it needs alive, so destroying the client
// (or whoever awaits it) mid-request is safe.
class ApiClient : public QObject {
    Q_OBJECT
public:
    ApiClient(std::function<void()> onUnauthorized, std::shared_ptr<TokenStorage> storage,
              Clock& clock, QString baseUrl = AppConfig::baseUrl(), QObject* parent = nullptr);
    ~ApiClient() override;

    // `query` pairs are sent as URL query parameters, encoded.
    QCoro::Task<QJsonValue> get(QString path, QList<QPair<QString, QString>> query = {});
    // `data` is sent as JSON; null sends no body.
    QCoro::Task<QJsonValue> post(QString path, QJsonValue data = {},
                                 ProgressCallback onSendProgress = {});
    // A "multipart/form-data" POST with one part named "file".
    QCoro::Task<QJsonValue> postMultipart(QString path, MultipartFile file,
                                          ProgressCallback onSendProgress = {});
    QCoro::Task<QJsonValue> put(QString path, QJsonValue data = {});
    QCoro::Task<QJsonValue> del(QString path);
    // A POST that never starts a token renewal or a sign-out of its own,
    // whatever the answer: sent on the refresh client, with `bearer` (when
    // not empty) as its Authorization. For the sign-out notice.
    QCoro::Task<QJsonValue> postWithoutRenewal(QString path, QJsonValue data, QString bearer);

    // Ends every request still out with a cancellation: for when whoever
    // built this client (and the clock it times requests by) goes away.
    void abandonRequests();

    // The refresher renewing this client's tokens (shared with the
    // real-time link's renewal).
    std::shared_ptr<TokenRefresher> tokenRefresher() const { return _refresher; }

    QString baseUrl() const { return _main->options().baseUrl; }
    // The platform name sent to the service.
    static QString platform() { return AppConfig::platform; }

private:
    static QCoro::Task<QJsonValue> _wrap(std::shared_ptr<HttpClient> client, HttpRequest request);

    Alive _alive;
    std::shared_ptr<HttpClient> _main;
    std::shared_ptr<HttpClient> _refresh;
    std::shared_ptr<TokenRefresher> _refresher;
    std::shared_ptr<AuthInterceptor> _interceptor;
};

}  // namespace talvek

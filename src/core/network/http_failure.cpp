/*
 * Sorts a failed exchange into an HttpFailure and picks the text the user sees for it.
 * classifyNetworkError turns Qt's error code into a kind and, for most transport trouble, a cause
 * worded in English. messageFromHttpError goes by the kind and, where that is not enough, hands
 * the cause to networkHint, which searches its words for known fragments. The two halves are thus
 * tied by wording: changing a cause's text can change the hint shown.
 */
#include "core/network/http_failure.h"

#include <QJsonObject>
#include <QStringList>

#include "core/network/response_envelope.h"

namespace talvek {

namespace {

const QString kTimeout = QStringLiteral("网络超时，请检查网络后重试");
const QString kBadCertificate =
    QStringLiteral("安全证书校验失败，请检查系统时间是否正确，或暂时关闭杀毒软件的 HTTPS 扫描");
const QString kTlsFailed =
    QStringLiteral("安全连接失败，请检查系统时间是否正确，或暂时关闭杀毒软件的 HTTPS 扫描");
const QString kCancelled = QStringLiteral("请求已取消");
const QString kConnectionFailed = QStringLiteral("网络连接失败，请检查网络或关闭代理后重试");
const QString kNetworkTrouble = QStringLiteral("网络异常，请检查网络、系统时间或代理设置后重试");
const QString kDnsFailed = QStringLiteral("无法解析服务器地址，请检查网络或 DNS");
const QString kRefused = QStringLiteral("无法连接服务器，请稍后重试");
const QString kUnreachable = QStringLiteral("当前网络不可用，请切换网络后重试");
const QString kProxyFailed = QStringLiteral("代理连接失败，请关闭系统代理或 VPN 后重试");

FailureCause socketCause(QString message, QString osMessage) {
    return FailureCause{FailureCause::Type::socket, std::move(message), std::move(osMessage)};
}

// Leaves osMessage empty, as networkHint reads only the message for this type.
FailureCause otherCause(QString message) {
    return FailureCause{FailureCause::Type::other, std::move(message), {}};
}

// Qt words some socket errors its own way; give the operating system's
// wording so that the hints recognise them.
QString osWording(const QString& errorString) {
    // "Network unreachable" does not contain the fragment "network is unreachable", so without
    // this step it would get the general connection hint instead of the one about switching
    // networks.
    const QString lower = errorString.toLower();
    if (lower.contains(QLatin1String("network unreachable"))) {
        return QStringLiteral("Network is unreachable");
    }
    if (lower.contains(QLatin1String("host unreachable")))
        return QStringLiteral("No route to host");
    return errorString;
}

QString badResponseMessage(const HttpFailure& f) {
    // The server's own message goes before any text chosen by status; a missing, null or blank one
    // falls through to the status.
    if (f.body && f.body->isObject()) {
        const QJsonValue message = f.body->toObject().value(QLatin1String("message"));
        if (!message.isUndefined() && !message.isNull()) {
            QString text = envelopeText(message).trimmed();
            if (!text.isEmpty()) return text;
        }
    }
    if (!f.status) return QStringLiteral("服务器错误");
    const int status = *f.status;
    // Exact codes and the 500 range come first; what remains is shown with its number, so 404
    // gives "服务器错误(404)".
    if (status == 403) return QStringLiteral("请求被拒绝，请更新到最新版本后重试");
    if (status == 401) return QStringLiteral("登录已失效，请重新登录");
    if (status == 429) return QStringLiteral("操作太频繁，请稍后再试");
    if (status >= 500) return QStringLiteral("服务器繁忙，请稍后重试");
    return QStringLiteral("服务器错误(%1)").arg(status);
}

}  // namespace

bool isHttpStatusError(QNetworkReply::NetworkError code) {
    // 201-299: content errors, 401-499: server errors, and 302 which Qt
    // reports for a 400 reply.
    const int c = int(code);
    // For example, Qt reports a 404 as 203 and a 503 as 403; these are its own enum values, not
    // HTTP statuses.
    return (c >= 201 && c <= 299) || (c >= 401 && c <= 499) ||
           code == QNetworkReply::ProtocolInvalidOperationError;
}

HttpFailure classifyNetworkError(QNetworkReply::NetworkError code, const QString& errorString,
                                 const QString& host, const QList<QSslError>& sslErrors,
                                 std::optional<int> status, std::optional<QJsonValue> body,
                                 bool viaProxy) {
    HttpFailure f;
    f.message = errorString;
    // A status alone does not make this a bad response. If the connection drops in the middle of a
    // 200 reply, the code is a transport error, so the case falls through and is treated as a
    // connection failure. NoError is let in for statuses the caller rejects, such as 304.
    if (status && (code == QNetworkReply::NoError || isHttpStatusError(code))) {
        f.kind = HttpErrorKind::badResponse;
        f.status = status;
        f.body = std::move(body);
        return f;
    }
    // Has to come before the switch, which would blame the target server for the refusal or the
    // failed lookup. The word "Proxy" in the cause is what leads networkHint to the proxy hint.
    if (viaProxy && (code == QNetworkReply::ConnectionRefusedError ||
                     code == QNetworkReply::HostNotFoundError)) {
        // The only host the socket tried was the proxy.
        f.kind = HttpErrorKind::connectionError;
        f.cause = otherCause(QStringLiteral("Proxy connection failed: %1").arg(errorString));
        return f;
    }
    switch (code) {
        case QNetworkReply::ConnectionRefusedError:
            f.kind = HttpErrorKind::connectionError;
            // Fixed English words, so the hint does not depend on how errorString is phrased.
            f.cause = socketCause(QStringLiteral("Connection refused"), errorString);
            break;
        case QNetworkReply::RemoteHostClosedError:
            f.kind = HttpErrorKind::connectionError;
            // Matches no fragment by itself, so unless errorString does, the user gets the general
            // connection message.
            f.cause = socketCause(QStringLiteral("Connection closed by the server"), errorString);
            break;
        case QNetworkReply::HostNotFoundError:
            f.kind = HttpErrorKind::connectionError;
            f.cause =
                socketCause(QStringLiteral("Failed host lookup: '%1'").arg(host), errorString);
            break;
        case QNetworkReply::TimeoutError:
            f.kind = HttpErrorKind::connectionTimeout;
            f.cause = socketCause(QStringLiteral("Connection timed out"), errorString);
            break;
        case QNetworkReply::OperationCanceledError:
            // No cause is needed, since the cancelled message depends on the kind alone. Aborts
            // made by the client's own time limits are reported by sendVia and do not get here.
            f.kind = HttpErrorKind::cancel;
            break;
        case QNetworkReply::SslHandshakeFailedError: {
            // Certificate errors reach us first through sslErrors; without
            // them the handshake itself failed (protocol, or not TLS at all).
            QStringList texts;
            for (const QSslError& e : sslErrors) texts << e.errorString();
            // The kind selects the wording: certificate errors get the certificate message, while
            // a bare handshake failure reaches the TLS hint through the cause's type.
            f.kind = sslErrors.isEmpty() ? HttpErrorKind::connectionError
                                         : HttpErrorKind::badCertificate;
            f.cause = FailureCause{FailureCause::Type::tls,
                                   texts.isEmpty() ? errorString : texts.join(QLatin1String("; ")),
                                   {}};
            break;
        }
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            f.kind = HttpErrorKind::connectionError;
            f.cause = socketCause(QStringLiteral("Network is unreachable"), errorString);
            break;
        case QNetworkReply::UnknownNetworkError:
            f.kind = HttpErrorKind::connectionError;
            // Qt's text stays in the message and the adjusted wording goes beside it; networkHint
            // searches both.
            f.cause = socketCause(errorString, osWording(errorString));
            break;
        case QNetworkReply::ProxyConnectionRefusedError:
            f.kind = HttpErrorKind::connectionError;
            f.cause = otherCause(QStringLiteral("Proxy connection refused"));
            break;
        case QNetworkReply::ProxyConnectionClosedError:
            f.kind = HttpErrorKind::connectionError;
            f.cause = otherCause(QStringLiteral("Proxy connection closed"));
            break;
        case QNetworkReply::ProxyNotFoundError:
            f.kind = HttpErrorKind::connectionError;
            f.cause = otherCause(QStringLiteral("Proxy host not found"));
            break;
        case QNetworkReply::ProxyTimeoutError:
            f.kind = HttpErrorKind::connectionError;
            f.cause = otherCause(QStringLiteral("Proxy connection timed out"));
            break;
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            f.kind = HttpErrorKind::connectionError;
            f.cause = otherCause(QStringLiteral("Proxy refused the request"));
            break;
        default:
            // Redirect loops, unsupported schemes, garbled replies: nothing
            // the hints know; the network stack's own text is shown.
            f.kind = HttpErrorKind::unknown;
            // With no cause set, messageFromHttpError finds no hint and falls back to f.message.
            break;
    }
    return f;
}

std::optional<QString> networkHint(const std::optional<FailureCause>& cause) {
    if (!cause) return std::nullopt;
    switch (cause->type) {
        case FailureCause::Type::tls:
            return kTlsFailed;
        case FailureCause::Type::socket: {
            // Lowercased because the fragments below are lowercase and compared with case.
            const QString text = (cause->message + QLatin1Char(' ') + cause->osMessage).toLower();
            static const std::pair<const char*, const QString*> rows[] = {
                {"failed host lookup", &kDnsFailed},
                {"name or service not known", &kDnsFailed},
                {"getaddrinfo", &kDnsFailed},
                {"connection refused", &kRefused},
                {"timed out", &kTimeout},
                {"timeout", &kTimeout},
                {"network is unreachable", &kUnreachable},
                {"no route to host", &kUnreachable},
            };
            // The first matching row wins, so the order matters: a failed host lookup whose system
            // text says "timed out" still gets the DNS hint.
            for (const auto& [fragment, message] : rows) {
                if (text.contains(QLatin1String(fragment))) return *message;
            }
            return kConnectionFailed;
        }
        case FailureCause::Type::other: {
            const QString text = cause->message.toLower();
            // Tested before "proxy", so a text such as "Proxy handshake failed" is treated as a
            // TLS problem.
            for (const char* fragment : {"certificate", "handshake", "ssl", "tls"}) {
                if (text.contains(QLatin1String(fragment))) return kTlsFailed;
            }
            if (text.contains(QLatin1String("proxy"))) return kProxyFailed;
            // No guess is made here: the caller shows its general connection message for a
            // connectionError, or the failure's own text for an unknown kind.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString messageFromHttpError(const HttpFailure& failure) {
    switch (failure.kind) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
            return kTimeout;
        case HttpErrorKind::badCertificate:
            return kBadCertificate;
        case HttpErrorKind::badResponse:
            return badResponseMessage(failure);
        case HttpErrorKind::cancel:
            return kCancelled;
        case HttpErrorKind::connectionError:
            // A missing or unrecognised cause still gives a readable line.
            return networkHint(failure.cause).value_or(kConnectionFailed);
        case HttpErrorKind::unknown:
            break;
    }
    // Only the unknown kind gets this far. A hint comes first, then the network stack's own text,
    // and the general message when that text is blank.
    if (auto hint = networkHint(failure.cause)) return *hint;
    const QString own = failure.message.trimmed();
    return own.isEmpty() ? kNetworkTrouble : own;
}

}  // namespace talvek

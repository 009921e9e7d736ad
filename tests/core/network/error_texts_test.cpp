/*
 * Pins the text a user sees for each kind of failure, without any network traffic. Some cases pass
 * hand-built HttpFailure values straight to messageFromHttpError; others start from a Qt error
 * code and go through classifyNetworkError first, which checks that the two steps fit together.
 * The remaining tests cover exceptions: ApiException's own display text and friendlyError, which
 * reduces a caught exception to a line of text or a caller's fallback. Several causes share one
 * text, so the common ones are constants.
 */
#include <QtTest>

#include <stdexcept>

#include "core/network/api_exception.h"
#include "core/network/http_failure.h"

using namespace talvek;

namespace {

const QString kTimeout = QStringLiteral("网络超时，请检查网络后重试");
// Differs from kTls only in its first clause: this one is for a certificate that was rejected, the
// other for a secure connection that failed in another way.
const QString kBadCertificate =
    QStringLiteral("安全证书校验失败，请检查系统时间是否正确，或暂时关闭杀毒软件的 HTTPS 扫描");
const QString kTls =
    QStringLiteral("安全连接失败，请检查系统时间是否正确，或暂时关闭杀毒软件的 HTTPS 扫描");
const QString kConnection = QStringLiteral("网络连接失败，请检查网络或关闭代理后重试");
// The last resort for an unknown failure with a blank message; a connection error whose cause is
// not recognised gets kConnection instead.
const QString kNetwork = QStringLiteral("网络异常，请检查网络、系统时间或代理设置后重试");
const QString kDns = QStringLiteral("无法解析服务器地址，请检查网络或 DNS");
const QString kRefused = QStringLiteral("无法连接服务器，请稍后重试");
const QString kUnreachable = QStringLiteral("当前网络不可用，请切换网络后重试");
const QString kProxy = QStringLiteral("代理连接失败，请关闭系统代理或 VPN 后重试");

// Takes element 0 of a wrapping array, so it would accept a bare value as well as an object.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// An absent status means the reply had no code at all. An absent body is likewise distinct from a
// body holding JSON null.
HttpFailure badResponse(std::optional<int> status, std::optional<QJsonValue> body = std::nullopt) {
    HttpFailure f;
    f.kind = HttpErrorKind::badResponse;
    f.status = status;
    f.body = std::move(body);
    return f;
}

// The failure's own message stays empty, so the resulting text can come only from the kind and the
// cause. The OS text is kept apart from the cause's message because either may hold the telling
// words.
HttpFailure withCause(HttpErrorKind kind, FailureCause::Type type, QString message,
                      QString os = {}) {
    HttpFailure f;
    f.kind = kind;
    f.cause = FailureCause{type, std::move(message), std::move(os)};
    return f;
}

}  // namespace

// Lets the type travel through QVariant, which addColumn and QFETCH use for table values. The
// macro has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(HttpFailure)

class ErrorTextsTest : public QObject {
    Q_OBJECT
private slots:
    void messageFromHttpError_data() {
        QTest::addColumn<HttpFailure>("failure");
        QTest::addColumn<QString>("expected");
        using K = HttpErrorKind;
        using T = FailureCause::Type;
        // Builds failures without a cause, where the kind and, for unknown ones, the message
        // decide the text.
        auto kind = [](K k, QString message = {}) {
            HttpFailure f;
            f.kind = k;
            f.message = std::move(message);
            return f;
        };
        QTest::newRow("connect timeout") << kind(K::connectionTimeout) << kTimeout;
        QTest::newRow("send timeout") << kind(K::sendTimeout) << kTimeout;
        QTest::newRow("receive timeout") << kind(K::receiveTimeout) << kTimeout;
        QTest::newRow("bad certificate") << kind(K::badCertificate) << kBadCertificate;
        QTest::newRow("cancel") << kind(K::cancel) << QStringLiteral("请求已取消");

        // A server message takes precedence over the built-in text and is trimmed. The next two
        // rows show that a blank or null message counts as none.
        QTest::newRow("401 with message, trimmed")
            << badResponse(401, json(R"({"message":"  请先登录  "})")) << "请先登录";
        QTest::newRow("401 with empty message")
            << badResponse(401, json(R"({"message":" "})")) << "登录已失效，请重新登录";
        QTest::newRow("401 with null message")
            << badResponse(401, json(R"({"message":null})")) << "登录已失效，请重新登录";
        QTest::newRow("403") << badResponse(403) << "请求被拒绝，请更新到最新版本后重试";
        QTest::newRow("429") << badResponse(429) << "操作太频繁，请稍后再试";
        // The server's message also wins for a 500; without one, as in the 502 row, the generic
        // busy text is used.
        QTest::newRow("500 with message")
            << badResponse(500, json(R"({"message":" 库存不足 "})")) << "库存不足";
        QTest::newRow("502") << badResponse(502) << "服务器繁忙，请稍后重试";
        // Codes without a text of their own show the number, so 404 becomes "服务器错误(404)".
        QTest::newRow("404 without body") << badResponse(404) << "服务器错误(404)";
        // A body that is a bare string is not taken as a message, so "nope" must not reach the
        // user.
        QTest::newRow("404 with text body")
            << badResponse(404, QJsonValue("nope")) << "服务器错误(404)";
        QTest::newRow("no status") << badResponse(std::nullopt) << "服务器错误";

        QTest::newRow("connection error without cause") << kind(K::connectionError) << kConnection;
        QTest::newRow("DNS, capitalised")
            << withCause(K::connectionError, T::socket, "Failed host lookup: 'x'") << kDns;
        // The cause's message says nothing useful here, so the match has to come from the OS text.
        QTest::newRow("DNS from the OS text")
            << withCause(K::connectionError, T::socket, "boom", "Name or service not known")
            << kDns;
        QTest::newRow("refused") << withCause(K::connectionError, T::socket, "Connection refused")
                                 << kRefused;
        // The kind is a connection error, but the socket's words lead to the same text as a real
        // timeout.
        QTest::newRow("socket timed out")
            << withCause(K::connectionError, T::socket, "Connection timed out") << kTimeout;
        QTest::newRow("unreachable")
            << withCause(K::connectionError, T::socket, "x", "Network is unreachable")
            << kUnreachable;
        QTest::newRow("no route") << withCause(K::connectionError, T::socket, "No route to host")
                                  << kUnreachable;
        QTest::newRow("other socket failure")
            << withCause(K::connectionError, T::socket, "Broken pipe") << kConnection;
        // The cause type alone is enough, whatever the words say.
        QTest::newRow("TLS cause") << withCause(K::connectionError, T::tls, "whatever") << kTls;
        // The text contains "refused" as well, yet the proxy advice must be given and not the
        // server-refused one.
        QTest::newRow("proxy") << withCause(K::connectionError, T::other, "Proxy refused")
                               << kProxy;
        QTest::newRow("other cause, nothing known")
            << withCause(K::connectionError, T::other, "odd") << kConnection;

        QTest::newRow("unknown with a word between blanks")
            << kind(K::unknown, "  Oops  ") << "Oops";
        QTest::newRow("unknown, empty") << kind(K::unknown, "   ") << kNetwork;
        // The cause's words outrank the failure's own message: "Handshake error" selects the TLS
        // text and "ignored" must not appear. Without a cause, that message would be shown, as in
        // the "Oops" row.
        HttpFailure handshake = withCause(K::unknown, T::other, "Handshake error");
        handshake.message = QStringLiteral("ignored");
        QTest::newRow("unknown with TLS words") << handshake << kTls;
    }
    void messageFromHttpError() {
        QFETCH(HttpFailure, failure);
        QFETCH(QString, expected);
        // The namespace is required: inside this class the plain name would find the slot itself.
        QCOMPARE(talvek::messageFromHttpError(failure), expected);
    }

    // An empty result leaves the choice of fallback to the caller. The cause "odd" gives no hint
    // here, and the same cause in the table above ends as kConnection.
    void networkHintGivesNothingWhenItKnowsNothing() {
        QVERIFY(!networkHint(std::nullopt));
        QVERIFY(!networkHint(FailureCause{FailureCause::Type::other, "odd", {}}));
        QCOMPARE(networkHint(FailureCause{FailureCause::Type::other, "SSL alert", {}}), kTls);
        // Words about a certificate still give the general TLS text; kBadCertificate belongs to
        // the badCertificate kind.
        QCOMPARE(networkHint(FailureCause{FailureCause::Type::other, "bad certificate", {}}), kTls);
    }

    // What Qt reports, through the classification, to the text the user sees.
    void classifiedNetworkErrors_data() {
        QTest::addColumn<QNetworkReply::NetworkError>("code");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<bool>("certificateErrors");
        QTest::addColumn<int>("status");  // 0: no reply
        QTest::addColumn<QString>("expected");
        using E = QNetworkReply;
        QTest::newRow("host not found")
            << E::HostNotFoundError << "Host nonexistent.invalid not found" << false << 0 << kDns;
        QTest::newRow("refused") << E::ConnectionRefusedError << "Connection refused" << false << 0
                                 << kRefused;
        QTest::newRow("closed") << E::RemoteHostClosedError << "Connection closed" << false << 0
                                << kConnection;
        // This row and the next share one catch-all Qt code, so the wording of the error string
        // has to tell that the network is unreachable.
        QTest::newRow("network unreachable")
            << E::UnknownNetworkError << "Network unreachable" << false << 0 << kUnreachable;
        QTest::newRow("host unreachable")
            << E::UnknownNetworkError << "Host unreachable" << false << 0 << kUnreachable;
        // Here the code decides, since "Session failed" contains none of the unreachable wording.
        QTest::newRow("network session")
            << E::NetworkSessionFailedError << "Session failed" << false << 0 << kUnreachable;
        QTest::newRow("socket timeout")
            << E::TimeoutError << "Socket operation timed out" << false << 0 << kTimeout;
        QTest::newRow("handshake")
            << E::SslHandshakeFailedError << "SSL handshake failed: wrong version number" << false
            << 0 << kTls;
        // Same code as the handshake row above; the presence of certificate errors is what changes
        // the text.
        QTest::newRow("certificate")
            << E::SslHandshakeFailedError << "SSL handshake failed" << true << 0 << kBadCertificate;
        QTest::newRow("proxy refused") << E::ProxyConnectionRefusedError
                                       << "Connection to proxy refused" << false << 0 << kProxy;
        QTest::newRow("proxy timeout")
            << E::ProxyTimeoutError << "Proxy timed out" << false << 0 << kProxy;
        QTest::newRow("proxy not found")
            << E::ProxyNotFoundError << "Proxy not found" << false << 0 << kProxy;
        QTest::newRow("cancelled") << E::OperationCanceledError << "Operation canceled" << false
                                   << 0 << QStringLiteral("请求已取消");
        // With no special text for this code, Qt's error string is shown after trimming.
        QTest::newRow("garbled reply")
            << E::ProtocolFailure << " Garbled reply " << false << 0 << "Garbled reply";
        // Once a status is known, the text is built from it and Qt's "Not Found" is not shown.
        QTest::newRow("404") << E::ContentNotFoundError << "Not Found" << false << 404
                             << "服务器错误(404)";
        QTest::newRow("400") << E::ProtocolInvalidOperationError << "Bad Request" << false << 400
                             << "服务器错误(400)";
        QTest::newRow("503") << E::ServiceUnavailableError << "Unavailable" << false << 503
                             << "服务器繁忙，请稍后重试";
        // Qt reports no error for a redirect status that is not followed, but it is still not a
        // usable result, so the code is shown.
        QTest::newRow("3xx not followed") << E::NoError << "" << false << 304 << "服务器错误(304)";
        // A 200 was received before the connection broke. It must count as a connection failure,
        // not as a bad response with status 200.
        QTest::newRow("broken after the headers")
            << E::RemoteHostClosedError << "Connection closed" << false << 200 << kConnection;
    }
    void classifiedNetworkErrors() {
        QFETCH(QNetworkReply::NetworkError, code);
        QFETCH(QString, errorString);
        QFETCH(bool, certificateErrors);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QList<QSslError> ssl;
        if (certificateErrors) ssl << QSslError(QSslError::SelfSignedCertificate);
        // A status of 0 becomes an absent status and body. Any other value is passed with a null
        // JSON body, which supplies no message, so the text depends on the code alone.
        const HttpFailure f =
            classifyNetworkError(code, errorString, "nonexistent.invalid", ssl,
                                 status ? std::optional<int>(status) : std::nullopt,
                                 status ? std::optional<QJsonValue>(QJsonValue()) : std::nullopt);
        QCOMPARE(talvek::messageFromHttpError(f), expected);
    }

    // Without the flag these codes give kRefused and kDns, as in the table above. Through a proxy,
    // the host that refused or was not found is the proxy, so the user is pointed there.
    void refusalThroughAProxyIsTheProxys() {
        for (auto code :
             {QNetworkReply::ConnectionRefusedError, QNetworkReply::HostNotFoundError}) {
            const HttpFailure f = classifyNetworkError(code, "Connection refused", "talvek.invalid",
                                                       {}, {}, {}, /*viaProxy=*/true);
            QCOMPARE(talvek::messageFromHttpError(f), kProxy);
        }
    }

    // The phrase matters because the text mapping recognises a DNS failure by it. The error string
    // is just "x", so the host name can come only from the argument.
    void hostLookupCauseNamesTheHost() {
        const HttpFailure f = classifyNetworkError(QNetworkReply::HostNotFoundError, "x",
                                                   "nonexistent.invalid", {}, {}, {});
        // Stops the test here if there is no cause, before the lines below dereference it.
        QVERIFY(f.cause);
        QVERIFY(f.cause->message.toLower().contains("failed host lookup"));
        QVERIFY(f.cause->message.contains("nonexistent.invalid"));
    }

    // Display text is trimmed, and blank input gives a fixed sentence. what() returns bytes, so
    // the Chinese text is decoded as UTF-8 to show that it survives the round trip.
    void apiExceptionDisplayMessage() {
        QCOMPARE(ApiException("  x  ").displayMessage(), QStringLiteral("x"));
        QCOMPARE(ApiException(" ").displayMessage(), QStringLiteral("请求失败，请稍后重试"));
        QCOMPARE(QString::fromUtf8(ApiException("中文").what()), QStringLiteral("中文"));
    }

    void friendlyError_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("api exception") << "api"
                                       << " 好友不存在 "
                                       << "好友不存在";
        // An ApiException falls back on its own default text, so the caller's "发送失败" is not used
        // even when the message is empty.
        QTest::newRow("api exception, empty: never the fallback") << "api"
                                                                  << ""
                                                                  << "请求失败，请稍后重试";
        QTest::newRow("plain error") << "plain"
                                     << "  disk full  "
                                     << "disk full";
        QTest::newRow("plain error, empty") << "plain"
                                            << "  "
                                            << "发送失败";
        // An exception flattened to text keeps its type and code in front. "ApiException(500): "
        // is removed and the rest trimmed, leaving "服务器挂了"; if nothing remains, as in the next
        // row, the fallback is used.
        QTest::newRow("prefixed text") << "plain"
                                       << "ApiException(500): 服务器挂了 "
                                       << "服务器挂了";
        QTest::newRow("prefixed, empty rest") << "plain"
                                              << "ApiException(x):   "
                                              << "发送失败";
        // The first closing parenthesis is followed by "b", not by a colon, so the prefix does not
        // match and the whole text is kept.
        QTest::newRow("prefix with parenthesis inside is not stripped") << "plain"
                                                                        << "ApiException(a)b): c"
                                                                        << "ApiException(a)b): c";
        QTest::newRow("not an exception type") << "other"
                                               << ""
                                               << "发送失败";
    }
    void friendlyError() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The table's kind values each match one of the three tests below, so the pointer is not
        // null when it is passed on.
        std::exception_ptr e;
        if (kind == "api") e = std::make_exception_ptr(ApiException(text));
        if (kind == "plain") e = std::make_exception_ptr(std::runtime_error(text.toStdString()));
        // An int does not derive from std::exception and has no message to read, which leaves only
        // the fallback.
        if (kind == "other") e = std::make_exception_ptr(42);
        QCOMPARE(talvek::friendlyError(e, QStringLiteral("发送失败")), expected);
    }
};

QTEST_GUILESS_MAIN(ErrorTextsTest)
#include "error_texts_test.moc"

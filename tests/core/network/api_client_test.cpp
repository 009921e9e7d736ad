/*
 * Tests the HTTP client and the API client above it against real local sockets: identity headers,
 * verbs, unwrapping of reply envelopes, error texts, uploads, time limits, connection failures and
 * lifetimes. Most tests queue scripted replies first, send through the fixture's client, then
 * inspect the outcome and the requests the server recorded. Time limits are driven by a manual
 * clock, so a test must let the real socket events settle before it moves virtual time. Tests
 * about a request still in flight wait until the server has seen it before they destroy or abandon
 * anything.
 */
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/config/api_endpoints.h"
#include "core/network/api_test_support.h"
#include "core/network/http_client.h"

using namespace talvek;
using namespace talvek::test;

namespace {

const QString kTimeout = QStringLiteral("网络超时，请检查网络后重试");

// Malformed JSON gives an empty object rather than an error, so a typo in a literal shows up as a
// missing envelope in the test that uses it.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Binds to port 0 so the system picks a free port, then closes the listener. Connecting to the
// returned number is refused because nothing listens there any more.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A throw-away self-signed certificate for 127.0.0.1, made with libcrypto.
struct SelfSigned {
    QSslCertificate certificate;
    QSslKey key;
};

// Takes ownership of the BIO. The data pointer refers to memory inside it, so the bytes are copied
// into the QByteArray before the BIO is freed.
QByteArray drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(size));
    BIO_free(bio);
    return out;
}

SelfSigned makeSelfSigned() {
    // An elliptic-curve key, which is why the PEM is later read back with QSsl::Ec; the two must
    // agree.
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Offsets are seconds from now: valid from an hour ago until an hour ahead, so the certificate
    // is never refused for its dates.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as issuer is what makes it self-signed. Signing comes last because the
    // signature covers all the fields set above.
    X509_set_issuer_name(x, name);
    X509_sign(x, pkey, EVP_sha256());
    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, x);
    BIO* keyBio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written in plain PEM, so QSslKey can load it without
    // a password.
    PEM_write_bio_PrivateKey(keyBio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    // drain() also frees both BIOs, leaving just the certificate and the key to release below.
    SelfSigned out{QSslCertificate(drain(certBio)), QSslKey(drain(keyBio), QSsl::Ec)};
    X509_free(x);
    EVP_PKEY_free(pkey);
    return out;
}

// A request awaited by an object that may die first, as a controller would.
class Holder : public QObject {
public:
    // The flag is shared because it has to outlive this object: the test reads it after the Holder
    // is deleted.
    void load(ApiClient& api, std::shared_ptr<bool> resumed) {
        detach(run(this, api.get(QStringLiteral("/api/slow")), _alive.token(), std::move(resumed)),
               lcNetwork);
    }
    QJsonValue result;

private:
    // Static, with everything it needs passed by value into the coroutine frame, so the token and
    // the flag stay valid once the Holder is gone. `self` may dangle after the await and must not
    // be touched before the token is checked.
    static QCoro::Task<> run(Holder* self, QCoro::Task<QJsonValue> request, Alive::Token alive,
                             std::shared_ptr<bool> resumed) {
        QJsonValue value;
        // Failures are swallowed so that the flag is set whichever way the request ends.
        try {
            value = co_await std::move(request);
        } catch (...) {
        }
        *resumed = true;
        // The flag is set before this check, so the test sees the resumption even when the object
        // has died; only the write to `result` is skipped.
        if (!alive) co_return;
        self->result = value;
    }
    Alive _alive;
};

HttpRequest getRequest(const QString& path) {
    HttpRequest r;
    r.path = path;
    return r;
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class ApiClientTest : public QObject {
    Q_OBJECT
private slots:
    void sendsIdentityHeadersWithEveryRequest() {
        ApiFixture f;
        f.server.enqueue(ScriptedReply::json(200, obj(R"({"success":true,"data":1})")));
        f.server.enqueue(ScriptedReply::json(200, obj(R"({"success":true,"data":2})")));
        QCOMPARE(run(f.api->get("/api/users/profile")).value, QJsonValue(1));
        QCOMPARE(run(f.api->get("/api/users/profile")).value, QJsonValue(2));

        const QString deviceId = f.storage->deviceId();
        // The prefix "qt-" followed by exactly 32 lower-case hex digits; the anchors rule out
        // anything extra.
        QVERIFY(QRegularExpression("^qt-[0-9a-f]{32}$").match(deviceId).hasMatch());
        for (const RecordedRequest& r : f.server.requests()) {
            QCOMPARE(r.header("User-Agent"), QByteArray("TalvekClient/1.4.13 (windows; Qt)"));
            QCOMPARE(r.header("x-device-id"), deviceId.toUtf8());
            QCOMPARE(r.header("x-platform"), QByteArray("windows"));
            QCOMPARE(r.header("x-app-version"), QByteArray("1.4.13"));
            QCOMPARE(r.header("x-client-version"), QByteArray("1.4.13"));
            // Nobody signed in to this fixture, so no token may be sent, not even an empty header.
            QVERIFY(!r.hasHeader("Authorization"));
        }
    }

    void sendsTheStoredAccessTokenAndKeepsTheDeviceIdAcrossSignOut() {
        ApiFixture f;
        f.signIn("access-1", "refresh-1");
        f.server.enqueue(ScriptedReply::json(200, QJsonObject{}));
        f.server.enqueue(ScriptedReply::json(200, QJsonObject{}));
        QVERIFY(run(f.api->get("/api/friends")).ok());
        // Signing out drops the tokens, yet the device id must survive: the second request carries
        // the same id without an Authorization header.
        runVoid(f.storage->clear());
        QVERIFY(run(f.api->get("/api/friends")).ok());
        const auto& r = f.server.requests();
        QCOMPARE(r[0].header("Authorization"), QByteArray("Bearer access-1"));
        QVERIFY(!r[1].hasHeader("Authorization"));
        QCOMPARE(r[1].header("x-device-id"), r[0].header("x-device-id"));
    }

    void verbsCarryMethodBodyAndQuery() {
        ApiFixture f;
        // One reply for each of the five calls below; the recorded requests are then checked by
        // index, so the order of the calls matters.
        for (int i = 0; i < 5; ++i) f.server.enqueue(ScriptedReply::json(200, QJsonObject{}));
        QVERIFY(run(f.api->get("/api/messages", {{"targetId", "7"}, {"before", "a b"}})).ok());
        QVERIFY(run(f.api->post("/api/messages", QJsonObject{{"content", "你好"}})).ok());
        QVERIFY(run(f.api->post("/api/messages/clear")).ok());
        QVERIFY(run(f.api->put("/api/users/privacy-settings", QJsonObject{{"a", true}})).ok());
        QVERIFY(run(f.api->del(ApiEndpoints::messageRevoke("m1"))).ok());
        const auto& r = f.server.requests();
        QCOMPARE(r[0].method, QByteArray("GET"));
        QCOMPARE(r[0].path, QStringLiteral("/api/messages"));
        QCOMPARE(r[0].queryValue("targetId"), QStringLiteral("7"));
        QCOMPARE(r[0].queryValue("before"), QStringLiteral("a b"));
        QCOMPARE(r[1].method, QByteArray("POST"));
        QCOMPARE(r[1].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r[1].json(), QJsonValue(QJsonObject{{"content", "你好"}}));
        // A post without a body argument sends no bytes at all, not "{}" or "null".
        QCOMPARE(r[2].body, QByteArray());
        QCOMPARE(r[3].method, QByteArray("PUT"));
        QCOMPARE(r[3].json(), QJsonValue(QJsonObject{{"a", true}}));
        QCOMPARE(r[4].method, QByteArray("DELETE"));
        QCOMPARE(r[4].path, QStringLiteral("/api/messages/m1/revoke"));
        QCOMPARE(r[4].body, QByteArray());
    }

    void searchKeywordReachesTheServerUnchanged_data() {
        // Each keyword holds characters that a query string treats specially. Left unescaped,
        // "a&b=c" would arrive as the keyword "a" plus a second parameter, and everything from "#"
        // on would be lost as a fragment.
        QTest::addColumn<QString>("keyword");
        QTest::newRow("blanks") << "li  ming ";
        QTest::newRow("ampersand and equals") << "a&b=c";
        QTest::newRow("Han") << "岚舟 小助手";
        QTest::newRow("plus, percent, hash") << "1+1=2 100% #x";
    }
    void searchKeywordReachesTheServerUnchanged() {
        QFETCH(QString, keyword);
        ApiFixture f;
        f.server.enqueue(ScriptedReply::json(200, QJsonArray{}));
        QVERIFY(run(f.api->get(ApiEndpoints::userSearch(keyword))).ok());
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.requests()[0].path, QStringLiteral("/api/users/search"));
        // Compares the decoded value, so both the escaping and every blank, including the trailing
        // one, have to survive the trip.
        QCOMPARE(f.server.requests()[0].queryValue("keyword"), keyword);
    }

    // Covers four reply shapes: an envelope whose data is unwrapped, plain text, a bare array
    // passed through as it is, and an envelope with an error code that fails despite HTTP status
    // 200.
    void unwrapsRepliesOnTheWire() {
        ApiFixture f;
        f.server.enqueue(ScriptedReply::json(200, obj(R"({"success":true,"data":{"id":"9"}})")));
        f.server.enqueue(ScriptedReply::text(200, "pong"));
        f.server.enqueue(ScriptedReply::json(200, QJsonArray{1, 2}));
        f.server.enqueue(
            ScriptedReply::json(200, obj(R"({"code":4001,"message":"已被拉黑","data":null})")));
        QCOMPARE(run(f.api->get("/a")).value, QJsonValue(QJsonObject{{"id", "9"}}));
        QCOMPARE(run(f.api->get("/b")).value, QJsonValue("pong"));
        QCOMPARE(run(f.api->get("/c")).value, QJsonValue(QJsonArray{1, 2}));
        auto failed = run(f.api->post("/d", QJsonObject{{"x", 1}}));
        const auto e = failureAs<ApiException>(failed.error);
        QVERIFY(e);
        QCOMPARE(e->displayMessage(), QStringLiteral("已被拉黑"));
        QVERIFY(e->data());
        // The exception keeps the whole reply body, so callers can still read the code 4001 next
        // to the message.
        QCOMPARE(e->data()->toObject().value("code"), QJsonValue(4001));
    }

    // Most statuses come in pairs: without a usable message the client falls back to its own text,
    // and with one the server's message wins.
    void statusFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("401") << 401 << QByteArray() << "登录已失效，请重新登录";
        // An empty message counts as none, so the fallback text is used.
        QTest::newRow("401 empty message")
            << 401 << QByteArray(R"({"message":""})") << "登录已失效，请重新登录";
        // The blanks around the message are trimmed before it is shown.
        QTest::newRow("401 with message")
            << 401 << QByteArray(R"({"message":" 账号已在别处登录 "})") << "账号已在别处登录";
        QTest::newRow("403") << 403 << QByteArray() << "请求被拒绝，请更新到最新版本后重试";
        QTest::newRow("403 with message")
            << 403 << QByteArray(R"({"message":"无权限"})") << "无权限";
        // No dedicated text here: the fallback carries the status number itself.
        QTest::newRow("404") << 404 << QByteArray() << "服务器错误(404)";
        QTest::newRow("404 with message")
            << 404 << QByteArray(R"({"message":"用户不存在"})") << "用户不存在";
        QTest::newRow("429") << 429 << QByteArray() << "操作太频繁，请稍后再试";
        QTest::newRow("429 with message")
            << 429 << QByteArray(R"({"message":"慢一点"})") << "慢一点";
        // The body is not JSON, so there is no message to take and none of the HTML may reach the
        // user.
        QTest::newRow("500") << 500 << QByteArray("<html>oops</html>") << "服务器繁忙，请稍后重试";
        QTest::newRow("500 with message")
            << 500 << QByteArray(R"({"message":"  数据库错误 "})") << "数据库错误";
        QTest::newRow("502") << 502 << QByteArray() << "服务器繁忙，请稍后重试";
        QTest::newRow("502 with message")
            << 502 << QByteArray(R"({"message":"网关错误"})") << "网关错误";
        QTest::newRow("200 with failing envelope is not a status failure")
            << 200 << QByteArray(R"({"success":false,"message":"名称已存在"})") << "名称已存在";
    }
    void statusFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        ApiFixture f;
        // Every row is sent as application/json, even the empty and HTML bodies, so the client has
        // to cope with content that does not match its declared type.
        ScriptedReply reply = ScriptedReply::text(status, body, "application/json");
        f.server.enqueue("/api/groups", reply);
        const auto out = run(f.api->get("/api/groups"));
        QVERIFY(!out.ok());
        QCOMPARE(out.errorText(), expected);
    }

    void uploadsOneFilePartWithProgress() {
        ApiFixture f;
        f.server.enqueue(
            ScriptedReply::json(200, obj(R"({"success":true,"data":{"url":"/u/1"}})")));
        QByteArray bytes(200'000, '\0');
        // The pattern runs through all 256 byte values, since 7 and 256 share no factor. Zero
        // bytes and line breaks are therefore among the content and must pass unaltered.
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        qint64 lastSent = -1;
        qint64 lastTotal = -1;
        auto onProgress = [&](qint64 sent, qint64 total) {
            // Progress may repeat a value but never go backwards; starting from -1 lets a first
            // report of 0 pass.
            QVERIFY(sent >= lastSent);
            lastSent = sent;
            lastTotal = total;
        };
        // The file name mixes Han characters with double quotes. The header check below expects
        // the quotes as %22, so they cannot end the quoted name early, and the rest as raw UTF-8.
        const MultipartFile file{bytes, QStringLiteral("照片 \"1\".png"), "image/png"};
        const auto out = run(f.api->postMultipart(ApiEndpoints::upload, file, onProgress));
        QVERIFY2(out.ok(), qPrintable(out.errorText()));
        QCOMPARE(out.value->toObject().value("url"), QJsonValue("/u/1"));

        const RecordedRequest& r = f.server.requests().at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        const QByteArray type = r.header("Content-Type");
        QVERIFY(type.startsWith("multipart/form-data; boundary="));
        // The boundary is read from the header instead of being assumed, then used to check the
        // framing of the body.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        const QByteArray body = r.body;
        QVERIFY(body.startsWith("--" + boundary + "\r\n"));
        QVERIFY(body.endsWith("\r\n--" + boundary + "--\r\n"));
        // The first blank line ends the part's own headers; the file content begins 4 bytes
        // further on.
        const qsizetype headEnd = body.indexOf("\r\n\r\n");
        const QByteArray head = body.left(headEnd);
        QVERIFY(head.contains("Content-Disposition: form-data; name=\"file\"; filename=\"" +
                              QStringLiteral("照片 %221%22.png").toUtf8() + "\""));
        QVERIFY(head.contains("Content-Type: image/png"));
        // Cuts away the closing delimiter, which is the boundary plus 8 bytes: a line break, two
        // dashes, two more dashes and a last line break.
        const QByteArray content =
            body.mid(headEnd + 4, body.size() - (headEnd + 4) - (boundary.size() + 8));
        QCOMPARE(content, bytes);
        // The reported total is the size of the whole multipart body, so it is somewhat more than
        // the 200,000 bytes of the file.
        QCOMPARE(lastTotal, qint64(body.size()));
        QCOMPARE(lastSent, lastTotal);
        // A header that was not sent reads as an empty array; this fixture never signed in.
        QCOMPARE(r.header("Authorization"), QByteArray());
    }

    // ---- time limits, in virtual time ----------------------------------------

    void silentServerIsAReceiveTimeoutAfterTwentySeconds() {
        ScriptedHttpServer server;
        ManualClock clock;
        auto http = std::make_shared<HttpClient>(HttpOptions{server.baseUrl()}, clock);
        ScriptedReply silent;
        silent.stall = ScriptedReply::Stall::beforeAnswer;
        server.enqueue(silent);
        Started<HttpResponse> request(http->send(getRequest("/api/friends")));
        QVERIFY(server.waitForRequests(1));
        // A short real wait lets the client handle its pending socket events before virtual time
        // moves.
        QTest::qWait(20);
        // The steps add up to 15,000 + 4,999 + 1 = 20,000 ms, so the limit is pinned to the exact
        // millisecond.
        clock.advance(15'000);
        QVERIFY(!request.done());  // connected: the connect limit no longer applies
        clock.advance(4'999);
        QVERIFY(!request.done());
        clock.advance(1);
        QVERIFY(request.waitDone());
        QVERIFY(!request.ok());
        QVERIFY(failedWithKind(request.outcome().error, HttpErrorKind::receiveTimeout));
    }

    void unansweredTlsHandshakeIsAConnectTimeoutAfterFifteenSeconds() {
        ScriptedHttpServer server;  // reads the TLS hello and never answers it
        ManualClock clock;
        auto http = std::make_shared<HttpClient>(HttpOptions{server.httpsUrl()}, clock);
        Started<HttpResponse> request(http->send(getRequest("/api/friends")));
        // Waits for a connection, not a request: without a finished handshake no HTTP request is
        // ever sent.
        QVERIFY(server.waitForConnections(1));
        QTest::qWait(20);
        // One millisecond short of the 15,000 ms limit; the next step reaches it.
        clock.advance(14'999);
        QVERIFY(!request.done());
        clock.advance(1);
        QVERIFY(request.waitDone());
        QVERIFY(failedWithKind(request.outcome().error, HttpErrorKind::connectionTimeout));
    }

    void stallAfterHeadersIsAReceiveTimeoutCountedFromTheLastByte() {
        ScriptedHttpServer server;
        ManualClock clock;
        auto http = std::make_shared<HttpClient>(HttpOptions{server.baseUrl()}, clock);
        ScriptedReply partial = ScriptedReply::text(200, QByteArray(100, 'x'));
        partial.stall = ScriptedReply::Stall::afterHeaders;
        // Only 10 of the 100 announced bytes are sent, so the client has headers and a start of
        // the body but cannot finish.
        partial.partialBody = 10;
        server.enqueue(partial);
        Started<HttpResponse> request(http->send(getRequest("/api/messages")));
        QVERIFY(server.waitForRequests(1));
        QTest::qWait(20);
        clock.advance(15'000);
        server.sendOnStalled(QByteArray(10, 'x'));  // progress restarts the limit
        // The new bytes have to be read while the clock still stands at 15,000, because the limit
        // counts again from that moment.
        QTest::qWait(50);
        // Now 20,000 ms since the start but just 5,000 since the last byte, so the request is
        // still out. The next steps bring the silence to 19,999 and then 20,000.
        clock.advance(5'000);
        QVERIFY(!request.done());
        clock.advance(14'999);
        QVERIFY(!request.done());
        clock.advance(1);
        QVERIFY(request.waitDone());
        QVERIFY(failedWithKind(request.outcome().error, HttpErrorKind::receiveTimeout));
    }

    // The tests above check the error kind at the HTTP layer; this one goes through ApiClient and
    // checks the text the user sees.
    void timeoutsReachTheUserAsTheTimeoutText() {
        ApiFixture f;
        ScriptedReply silent;
        silent.stall = ScriptedReply::Stall::beforeAnswer;
        f.server.enqueue(silent);
        Started<QJsonValue> request(f.api->get("/api/friends"));
        QVERIFY(f.server.waitForRequests(1));
        QTest::qWait(20);
        f.clock.advance(20'000);
        QVERIFY(request.waitDone());
        QCOMPARE(request.error(), kTimeout);
    }

    // ---- network failures --------------------------------------------------------

    void refusedConnection() {
        ApiFixture f(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        QCOMPARE(run(f.api->get("/api/friends")).errorText(),
                 QStringLiteral("无法连接服务器，请稍后重试"));
    }

    void unresolvableHost() {
        // The top-level name .invalid is reserved and never resolves, so the lookup fails on any
        // network.
        ApiFixture f(QStringLiteral("http://nonexistent.invalid"));
        QCOMPARE(run(f.api->get("/api/friends")).errorText(),
                 QStringLiteral("无法解析服务器地址，请检查网络或 DNS"));
    }

    void serverThatDoesNotSpeakTls() {
        ApiFixture f;
        // The client's TLS hello is answered with plain HTTP, which breaks the handshake instead
        // of leaving it to time out.
        f.server.setRawAnswer("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        // A second client is needed because the fixture's own one uses the plain http address; it
        // borrows the fixture's storage and clock.
        auto api = std::make_unique<ApiClient>([] {}, f.storage, f.clock, f.server.httpsUrl());
        QCOMPARE(run(api->get("/api/friends")).errorText(),
                 QStringLiteral(
                     "安全连接失败，请检查系统时间是否正确，或暂时关闭杀毒软件的 HTTPS 扫描"));
    }

    void untrustedCertificateIsRejected() {
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
        const SelfSigned self = makeSelfSigned();
        QVERIFY(!self.certificate.isNull());
        QVERIFY(!self.key.isNull());
        QSslServer tls;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(self.certificate);
        conf.setPrivateKey(self.key);
        tls.setSslConfiguration(conf);
        QVERIFY(tls.listen(QHostAddress::LocalHost, 0));
        // The server speaks proper TLS here, but its certificate is signed by nobody except
        // itself, so verification fails. The expected text differs from the one for a broken
        // handshake.
        ApiFixture f(QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort()));
        QCOMPARE(run(f.api->get("/api/friends")).errorText(),
                 QStringLiteral(
                     "安全证书校验失败，请检查系统时间是否正确，或暂时关闭杀毒软件的 HTTPS 扫描"));
    }

    void refusingProxy() {
        // The application proxy is shared by the whole process, so it is set before the client
        // exists and taken back at the end.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort()));
        {
            // With an HTTP proxy the host name is left to the proxy, so this unresolvable name
            // causes no lookup error; the failure comes from the closed proxy port.
            ApiFixture f(QStringLiteral("http://talvek.invalid"));
            QCOMPARE(run(f.api->get("/api/friends")).errorText(),
                     QStringLiteral("代理连接失败，请关闭系统代理或 VPN 后重试"));
        }
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    // ---- lifetimes -------------------------------------------------------------------

    void awaitingObjectDestroyedBeforeTheReply() {
        ApiFixture f;
        ScriptedReply held = ScriptedReply::json(200, obj(R"({"success":true,"data":"late"})"));
        held.hold = true;
        f.server.enqueue(held);
        auto resumed = std::make_shared<bool>(false);
        auto* holder = new Holder;
        holder->load(*f.api, resumed);
        // The request must have reached the server before the holder is deleted, otherwise the
        // test would not cover a death in mid-request.
        QVERIFY(f.server.waitForRequests(1));
        delete holder;
        f.server.releaseHeld();
        // The coroutine must still run to its end after the deletion, which is what sets the flag.
        QVERIFY(QTest::qWaitFor([&] { return *resumed; }, 10000));
    }

    void clientDestroyedWithARequestOut() {
        ApiFixture f;
        ScriptedReply held = ScriptedReply::json(200, obj(R"({"success":true,"data":"late"})"));
        held.hold = true;
        f.server.enqueue(held);
        Started<QJsonValue> request(f.api->get("/api/slow"));
        QVERIFY(f.server.waitForRequests(1));
        // Destroys the client while the server holds the reply. The task must not depend on the
        // client object any more: it still finishes, with its envelope unwrapped to "late".
        f.api.reset();
        f.server.releaseHeld();
        QVERIFY(request.waitDone());
        QCOMPARE(request.value(), QJsonValue("late"));
    }

    // Whoever built the client goes, and its clock with it: requests still
    // out end at once, and their answers, arriving later, run nothing.
    void abandonedRequestsEndAtOnce() {
        ApiFixture f;
        ScriptedReply held = ScriptedReply::json(200, obj(R"({"success":true,"data":"late"})"));
        held.hold = true;
        f.server.enqueue(held);
        Started<QJsonValue> request(f.api->get("/api/slow"));
        QVERIFY(f.server.waitForRequests(1));
        f.api->abandonRequests();
        // Checked with done() and not waitDone(): the request has to end inside abandonRequests(),
        // without a turn of the event loop.
        QVERIFY(request.done());
        QVERIFY(!request.ok());
        // The late answer arrives for a request that has ended; the next request must get its own
        // "next" and not this "late".
        f.server.releaseHeld();
        // Still answered normally afterwards: only what was out ended.
        f.server.enqueue(ScriptedReply::json(200, obj(R"({"success":true,"data":"next"})")));
        Started<QJsonValue> next(f.api->get("/api/next"));
        QVERIFY(next.waitDone());
        QCOMPARE(next.value(), QJsonValue("next"));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The .moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "api_client_test.moc"
#include "core/utils/log_categories.h"

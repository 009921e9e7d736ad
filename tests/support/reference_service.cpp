/*
 * Runs the reference service as a child process and talks to it over HTTP on the loopback address.
 * start() launches node, gathers its output through onOutput() and reads the port from it;
 * request() builds its URLs from that port, so the service must be up before a call. call() blocks
 * on request(), control() narrows call() to the test routes, and the account, friend, socket and
 * emit helpers are built on these two. stop() drops the process but keeps _port and _dataDir for
 * the next start().
 */
#include "support/reference_service.h"

#include "support/test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

namespace talvek::test {

namespace {

// The environment variable wins over the directory compiled in, so a built test can be pointed at
// another source tree. Unset and empty both fall back to the macro of the same name.
QString serverScript() {
    QString root = qEnvironmentVariable("TALVEK_SOURCE_DIR");
    if (root.isEmpty()) root = QStringLiteral(TALVEK_SOURCE_DIR);
    return QDir(root).filePath(QStringLiteral("server/src/main.js"));
}

// The output we keep for error messages.
constexpr qsizetype kOutputLimit = 64 * 1024;

}  // namespace

ReferenceService::ReferenceService(QStringList extraArgs, QObject* parent)
    : QObject(parent), _extraArgs(std::move(extraArgs)) {}

ReferenceService::~ReferenceService() {
    stop();
}

// Stops at the first thing missing. `why` may be null and is written only when the answer is
// false.
bool ReferenceService::available(QString* why) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        if (why) *why = QStringLiteral("node is not installed");
        return false;
    }
    if (!QFileInfo::exists(serverScript())) {
        if (why) *why = QStringLiteral("no reference service at %1").arg(serverScript());
        return false;
    }
    // One package stands for the whole npm install. The path is relative to the script's
    // directory, server/src, and so leads to server/node_modules/socket.io.
    const QString modules = QFileInfo(serverScript()).dir().filePath("../node_modules/socket.io");
    if (!QFileInfo::exists(modules)) {
        if (why)
            *why = QStringLiteral("the service's npm packages are missing (npm ci in server/)");
        return false;
    }
    return true;
}

QUrl ReferenceService::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port));
}

bool ReferenceService::isRunning() const {
    // The process object remains after the child exits by itself, so the pointer alone does not
    // tell; a process still starting does not count as running either.
    return _process && _process->state() == QProcess::Running;
}

void ReferenceService::onOutput() {
    if (!_process) return;
    _output += _process->readAllStandardOutput();
    _output += _process->readAllStandardError();
    // Keeps the tail, where the cause of a failure is likely to be: of 70000 bytes the first 4464
    // go and 65536 stay.
    if (_output.size() > kOutputLimit) _output = _output.right(kOutputLimit);
}

bool ReferenceService::start(int timeoutMs) {
    if (isRunning()) return true;
    _error.clear();
    if (QString why; !available(&why)) {
        _error = why;
        return false;
    }
    // Made once and kept across restarts. A directory that could not be made is dropped again, so
    // that a later start() tries afresh.
    if (!_dataDir) {
        _dataDir = std::make_unique<QTemporaryDir>();
        if (!_dataDir->isValid()) {
            _error = QStringLiteral("cannot make a data directory");
            _dataDir.reset();
            return false;
        }
    }
    _output.clear();
    _process = std::make_unique<QProcess>();
    // Read everything the service writes: a full pipe would stall it.
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, this,
                     &ReferenceService::onOutput);
    QObject::connect(_process.get(), &QProcess::readyReadStandardError, this,
                     &ReferenceService::onOutput);
    // _port is 0 on the first start, which leaves the choice of a free port to the system.
    // Afterwards it holds the port read below, so a restart asks for the same one.
    QStringList args{serverScript(),           QStringLiteral("--port"),
                     QString::number(_port),   QStringLiteral("--data"),
                     _dataDir->path(),         QStringLiteral("--test-control"),
                     QStringLiteral("--quiet")};
    args += _extraArgs;
    _process->start(QStringLiteral("node"), args);

    static const QRegularExpression listening(
        QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch match;
    // qWaitFor runs the event loop, without which onOutput() would not be called and _output would
    // stay empty. An exit also ends the wait, so a service that fails at once does not use up the
    // timeout; hence the second look at the match below.
    const bool up = QTest::qWaitFor(
        [&] {
            match = listening.match(QString::fromUtf8(_output));
            return match.hasMatch() || _process->state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!up || !match.hasMatch()) {
        // Fetches what the service wrote last, so that it gets into the message before stop()
        // drops the process.
        onOutput();
        _error = QStringLiteral("the reference service did not start: %1")
                     .arg(QString::fromUtf8(_output).trimmed());
        stop();
        return false;
    }
    _port = quint16(match.captured(1).toUInt());
    return true;
}

void ReferenceService::stop() {
    if (!_process) return;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(2000);
        }
    }
    // The remaining output must be read while the process object exists; its signals are cut
    // before it is destroyed.
    onOutput();
    QObject::disconnect(_process.get(), nullptr, this, nullptr);
    _process.reset();
}

// Arguments are taken by value because they have to outlive the suspension. The path is resolved
// against baseUrl(), so it should start with a slash.
QCoro::Task<ReferenceService::Reply> ReferenceService::request(QByteArray method, QString path,
                                                               QJsonValue body, QString bearer) {
    QNetworkRequest r(baseUrl().resolved(QUrl(path)));
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty()) r.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QByteArray payload;
    // Only objects and arrays are sent; a null or plain value leaves the payload empty.
    if (body.isObject()) payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    if (body.isArray()) payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = _network.sendCustomRequest(r, method, payload);
    co_await reply;
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP answer came. An answer such as 404 keeps its status, leaves
    // error empty and still has its body decoded.
    if (out.status == 0) out.error = reply->errorString();
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    out.body = doc.object();
    out.data = out.body.value(QLatin1String("data"));
    reply->deleteLater();
    co_return out;
}

ReferenceService::Reply ReferenceService::call(const QByteArray& method, const QString& path,
                                               const QJsonValue& body, const QString& bearer) {
    auto outcome = run(request(method, path, body, bearer));
    if (!outcome.ok()) {
        // The status stays 0 here, so ok() is false and callers need no separate check for a task
        // that failed.
        Reply failed;
        failed.error = outcome.errorText();
        return failed;
    }
    return *outcome.value;
}

ReferenceService::Reply ReferenceService::control(const QByteArray& method, const QString& route,
                                                  const QJsonValue& body) {
    return call(method, QStringLiteral("/__test/") + route, body);
}

namespace {

// A failed reply gives a default account with userId 0, for which valid() is false. The password
// is the caller's, not read from the reply.
ReferenceService::Account accountFrom(const ReferenceService::Reply& reply,
                                      const QString& password) {
    ReferenceService::Account a;
    if (!reply.ok()) return a;
    const QJsonObject data = reply.data.toObject();
    a.user = data.value(QLatin1String("user")).toObject();
    a.userId = a.user.value(QLatin1String("id")).toInteger();
    a.username = a.user.value(QLatin1String("username")).toString();
    a.password = password;
    a.accessToken = data.value(QLatin1String("accessToken")).toString();
    a.refreshToken = data.value(QLatin1String("refreshToken")).toString();
    return a;
}

}  // namespace

ReferenceService::Account ReferenceService::createUser(const QString& username,
                                                       const QString& password,
                                                       const QJsonObject& extra) {
    // Name and password are inserted after `extra` is copied, so they replace keys of the same
    // name in it.
    QJsonObject body = extra;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    return accountFrom(control("POST", QStringLiteral("users"), body), password);
}

ReferenceService::Account ReferenceService::createSignedIn(const QString& username,
                                                           QJsonObject extra) {
    if (!extra.contains("nickname")) extra.insert("nickname", username);
    const Account created = createUser(username, "pw123456", extra);
    // Returns the invalid account when creation fails. Otherwise the tokens handed out are those
    // of the login below, not those of the creation.
    if (!created.valid()) return created;
    return signIn(username, "pw123456");
}

ReferenceService::Account ReferenceService::signIn(const QString& username,
                                                   const QString& password) {
    const QJsonObject body{{QStringLiteral("username"), username},
                           {QStringLiteral("password"), password}};
    return accountFrom(call("POST", QStringLiteral("/api/users/login"), body), password);
}

bool ReferenceService::befriend(qint64 userId, qint64 friendId) {
    return control("POST", QStringLiteral("friends"),
                   QJsonObject{{QStringLiteral("userId"), userId},
                               {QStringLiteral("friendId"), friendId}})
        .ok();
}

// A failed request ends in an empty array, just like a user without connections, because each
// missing step decodes to an empty value.
QJsonArray ReferenceService::sockets(qint64 userId) {
    return control("GET", QStringLiteral("sockets?userId=%1").arg(userId))
        .data.toObject()
        .value(QLatin1String("connections"))
        .toArray();
}

int ReferenceService::emitTo(qint64 userId, const QString& event, const QJsonArray& args) {
    const Reply r = control("POST", QStringLiteral("emit"),
                            QJsonObject{{QStringLiteral("userId"), userId},
                                        {QStringLiteral("event"), event},
                                        {QStringLiteral("args"), args}});
    // 0 is a success that reached no connection; -1 means the request itself failed.
    return r.ok() ? r.data.toObject().value(QLatin1String("connections")).toInt() : -1;
}

}  // namespace talvek::test

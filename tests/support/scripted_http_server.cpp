/*
 * Serves canned HTTP replies on a loopback port and records the requests it gets. onConnection()
 * gives a socket a buffer, onReadable() collects bytes there until a request is complete, records
 * it and takes a reply from nextReply(), and answer() writes it at once, after a delay or on
 * releaseHeld(). Tests queue replies before the request comes in and use the wait functions to let
 * the event loop run. A raw answer bypasses parsing and recording altogether.
 */
#include "support/scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "support/test_helpers.h"

namespace talvek::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // Codes not listed still need some phrase for the status line, so 599 is sent as "599
            // Status".
            return "Status";
    }
}

QByteArray jsonBytes(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument takes only an object or array at the top, so a plain value is wrapped and the
    // brackets are cut off again: the string hi becomes ["hi"], 6 bytes, and the middle 4 are "hi"
    // with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

ScriptedReply ScriptedReply::json(int status, const QJsonValue& body) {
    ScriptedReply r;
    r.status = status;
    r.body = jsonBytes(body);
    return r;
}

ScriptedReply ScriptedReply::text(int status, const QByteArray& body,
                                  const QByteArray& contentType) {
    ScriptedReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

ScriptedReply ScriptedReply::empty(int status) {
    ScriptedReply r;
    r.status = status;
    // With no content type, answer() leaves out that header; Content-Length is still sent, as 0.
    r.contentType.clear();
    return r;
}

// The first match wins and case is ignored. A missing header and an empty one both give an empty
// result; hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QString RecordedRequest::queryValue(const QString& key) const {
    return QUrlQuery(QString::fromLatin1(rawQuery)).queryItemValue(key, QUrl::FullyDecoded);
}

QJsonValue RecordedRequest::json() const {
    // The brackets let a plain value such as 5 parse as well. An empty or malformed body leaves
    // nothing at index 0 and gives an undefined value.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]");
    return doc.array().at(0);
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent) {
    // The answer when nothing is queued, so an unexpected request shows up as a 599 instead of
    // leaving the client waiting.
    _fallback = ScriptedReply::json(599, QJsonObject{{"message", "no scripted reply"}});
    connect(&_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
    _server.listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    _server.close();
    const auto sockets = _buffers.keys();
    for (QTcpSocket* s : sockets) {
        // abort() can emit disconnected, whose handler changes _buffers, so the handlers are cut
        // first. The sockets themselves are children of this object and are deleted with it.
        s->disconnect(this);
        s->abort();
    }
}

QString ScriptedHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString ScriptedHttpServer::httpsUrl() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void ScriptedHttpServer::enqueue(ScriptedReply reply) {
    _queue.push_back(std::move(reply));
}

void ScriptedHttpServer::enqueue(const QString& path, ScriptedReply reply) {
    _byPath[path].push_back(std::move(reply));
}

QList<RecordedRequest> ScriptedHttpServer::requestsTo(const QString& path) const {
    QList<RecordedRequest> out;
    for (const auto& r : _requests) {
        if (r.path == path) out << r;
    }
    return out;
}

void ScriptedHttpServer::releaseHeld() {
    // The list is emptied before answering, so a request held from now on waits for the next
    // release. Sockets deleted in the meantime are null and skipped.
    auto held = std::exchange(_held, {});
    for (auto& p : held) {
        if (p.socket) answer(p.socket, p.reply);
    }
}

void ScriptedHttpServer::sendOnStalled(const QByteArray& bytes) {
    for (const auto& socket : std::as_const(_stalled)) {
        if (!socket) continue;
        socket->write(bytes);
        socket->flush();
    }
}

bool ScriptedHttpServer::waitForRequests(int count, int timeoutMs) {
    // Counts from the recorded total, not from this call: after two requests, waiting for one more
    // means passing 3.
    return QTest::qWaitFor([&] { return _requests.size() >= count; }, timeoutMs);
}

bool ScriptedHttpServer::waitForConnections(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return _connections >= count; }, timeoutMs);
}

void ScriptedHttpServer::onConnection() {
    // One signal may stand for several pending connections, so all of them are taken.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_connections;
        socket->setParent(this);
        // The keys of _buffers double as the list of open sockets, which the destructor walks.
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Replies queued for the path come first, then the general queue, then the fallback. A queued
// reply is used up; the fallback can be given again and again.
ScriptedReply ScriptedHttpServer::nextReply(const QString& path) {
    auto it = _byPath.find(path);
    if (it != _byPath.end() && !it->second.empty()) {
        ScriptedReply r = std::move(it->second.front());
        it->second.pop_front();
        return r;
    }
    if (!_queue.empty()) {
        ScriptedReply r = std::move(_queue.front());
        _queue.pop_front();
        return r;
    }
    return _fallback;
}

void ScriptedHttpServer::onReadable(QTcpSocket* socket) {
    if (!_buffers.contains(socket)) return;
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    // Sent as soon as bytes arrive, without waiting for a complete request.
    if (!_rawAnswer.isNull()) {
        socket->write(_rawAnswer);
        socket->disconnectFromHost();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    // With a header block of 100 bytes and a Content-Length of 20, 124 bytes are needed, 4 of them
    // for the blank line. Until then the buffer is kept and the headers are parsed again on the
    // next read. Without the header, the length is 0.
    if (buffer.size() < headerEnd + 4 + length) return;  // body still arriving
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    const qsizetype question = request.target.indexOf('?');
    // "/a%20b?x=1" is split into path "/a b" and raw query "x=1". Splitting before decoding keeps
    // an encoded question mark in the path.
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
    request.path = QUrl::fromPercentEncoding(rawPath);
    _requests.append(request);

    ScriptedReply reply = nextReply(request.path);
    // Checked before the delay, and releaseHeld() goes straight to answer(), so delayMs has no
    // effect on a held reply.
    if (reply.hold) {
        _held.push_back({QPointer<QTcpSocket>(socket), reply});
        _held.back().reply.hold = false;
        return;
    }
    if (reply.delayMs > 0) {
        // The client may leave during the delay; the guard is then null and nothing is written.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
            if (guard) answer(guard, reply);
        });
        return;
    }
    answer(socket, reply);
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const ScriptedReply& reply) {
    if (reply.stall == ScriptedReply::Stall::beforeAnswer) return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    // Content-Length above announces the whole body, so the client keeps waiting: of 10 bytes with
    // partialBody 4, 4 are sent now and sendOnStalled() can supply the rest.
    if (reply.stall == ScriptedReply::Stall::afterHeaders) {
        head += "\r\n";
        socket->write(head + reply.body.left(reply.partialBody));
        _stalled << QPointer<QTcpSocket>(socket);
        return;
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    // Closes after the pending bytes are written, in line with the Connection header.
    socket->disconnectFromHost();
}

}  // namespace talvek::test

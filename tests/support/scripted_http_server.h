#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <deque>
#include <map>

class QTcpSocket;

namespace talvek::test {

// One canned answer of the scripted server.
struct ScriptedReply {
    enum class Stall {
        none,
        beforeAnswer,  // read the request, never answer
        afterHeaders,  // send the status line, the headers and `partialBody` bytes, then nothing
    };

    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;    // real time before answering
    bool hold = false;  // answer only once ScriptedHttpServer::releaseHeld() is called
    Stall stall = Stall::none;
    int partialBody = 0;

    static ScriptedReply json(int status, const QJsonValue& body);
    static ScriptedReply text(int status, const QByteArray& body,
                              const QByteArray& contentType = "text/plain; charset=utf-8");
    static ScriptedReply empty(int status);
};

// One request as the server saw it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;    // as on the request line
    QString path;         // decoded, without the query
    QByteArray rawQuery;  // encoded, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The query value of `key`, fully decoded.
    QString queryValue(const QString& key) const;
    QJsonValue json() const;
};

// An HTTP/1.1 server on 127.0.0.1 with a random port that answers from
// queues of canned replies and records every request. It can stall (before
// answering, or after the headers), hold replies until released, and answer
// every connection with raw bytes (to stand in for a server that does not
// speak the client's protocol, such as TLS). Every answer closes its
// connection.
class ScriptedHttpServer : public QObject {
public:
    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    quint16 port() const { return _server.serverPort(); }
    QString baseUrl() const;   // http://127.0.0.1:<port>
    QString httpsUrl() const;  // https://127.0.0.1:<port>

    // Replies for any path, in order.
    void enqueue(ScriptedReply reply);
    // Replies for requests to exactly `path` (without query); these win
    // over the general queue.
    void enqueue(const QString& path, ScriptedReply reply);
    // The answer when nothing is queued (by default 599 with a message).
    void setFallback(ScriptedReply reply) { _fallback = std::move(reply); }
    // Every connection gets these bytes as soon as it sends anything, then
    // is closed; no request is parsed or recorded.
    void setRawAnswer(QByteArray bytes) { _rawAnswer = std::move(bytes); }

    const QList<RecordedRequest>& requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    int connectionCount() const { return _connections; }
    int heldCount() const { return int(_held.size()); }

    // Answers every held request now.
    void releaseHeld();
    // Writes more body bytes on every connection stalled after its headers.
    void sendOnStalled(const QByteArray& bytes);
    // Spins the event loop until `count` requests arrived (false on timeout).
    bool waitForRequests(int count, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);

private:
    struct Pending {
        QPointer<QTcpSocket> socket;
        ScriptedReply reply;
    };

    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedReply& reply);
    ScriptedReply nextReply(const QString& path);

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
    std::map<QString, std::deque<ScriptedReply>> _byPath;
    std::deque<ScriptedReply> _queue;
    ScriptedReply _fallback;
    QByteArray _rawAnswer;
    QList<RecordedRequest> _requests;
    std::vector<Pending> _held;
    QList<QPointer<QTcpSocket>> _stalled;
    int _connections = 0;
};

}  // namespace talvek::test

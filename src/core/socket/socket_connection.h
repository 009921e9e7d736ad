#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace talvek {

// How to reach the service and who we are.
struct SocketOptions {
    QUrl baseUrl;                                      // the service origin
    QString path = QStringLiteral("/socket.io");       // Engine.IO path
    QJsonObject auth;                                  // sent in CONNECT
    QList<std::pair<QByteArray, QByteArray>> headers;  // sent with every HTTP/websocket request
    bool websocket = true;                             // try a websocket first
    bool polling = true;                               // long-polling when no websocket opens
    qint64 connectTimeoutMs = 20000;                   // until the namespace is joined
};

// One Socket.IO session on the default namespace. Made for one use: opened
// once, closed once, never reopened. It reports what happens through its
// signals; none of them is emitted from inside connectToServer().
class SocketConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SocketConnection() override = default;

    // Starts reaching the service and joining the namespace.
    virtual void connectToServer() = 0;
    // Leaves the namespace and drops the transport. When it was connected,
    // disconnected("io client disconnect") is emitted before this returns.
    // Nothing is reported afterwards.
    virtual void close() = 0;
    // Sends an event with its arguments (no acknowledgement). While joining,
    // events wait and go out once joined; after the end they are dropped.
    virtual void emitEvent(const QString& name, const QJsonArray& args) = 0;

    virtual bool isConnected() const = 0;
    // The Socket.IO session id once joined.
    virtual QString id() const = 0;

signals:
    // The namespace was joined.
    void connected(const QString& sid);
    // A joined session ended: "io server disconnect", "io client disconnect",
    // "ping timeout", "transport close" or "transport error".
    void disconnected(const QString& reason);
    // The session could not be joined (refused by the service, no transport
    // could be opened, or it ended before joining).
    void connectError(const QString& message);
    // Something went wrong without ending the session (a dropped packet).
    void errorOccurred(const QString& message);
    // An event from the service: its name and its arguments.
    void eventReceived(const QString& name, const QJsonArray& args);
};

// Makes the connection of one open; `parent` owns whatever outlives it.
using SocketConnectionFactory =
    std::function<std::unique_ptr<SocketConnection>(const SocketOptions& options, QObject* parent)>;

}  // namespace talvek

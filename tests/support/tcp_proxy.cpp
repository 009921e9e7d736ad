/*
 * Relays bytes between each accepted client socket and an upstream socket opened for it, and
 * breaks those links on demand. A new connection becomes a shared Pair in _pairs; its socket
 * signals lead to pump(), which copies both ways, or to drop(), which passes on the rest and
 * removes the pair. The signal lambdas hold a raw Pair pointer, so a pair's signals are
 * disconnected before it leaves the list.
 */
#include "support/tcp_proxy.h"

#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace talvek::test {

struct TcpProxy::Pair {
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    // Set by the upstream's connected signal. Until then the client's bytes wait in its own
    // socket.
    bool upstreamReady = false;
    bool stalled = false;
    bool closing = false;
};

namespace {

// abort() alone may send a FIN; a zero linger makes the close a reset.
void resetSocket(QTcpSocket* s) {
#ifdef Q_OS_UNIX
    const qintptr fd = s->socketDescriptor();
    // A socket that is not open has the descriptor -1; then only abort() runs.
    if (fd >= 0) {
        linger l{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
#endif
    s->abort();
}

}  // namespace

TcpProxy::TcpProxy(QObject* parent) : QObject(parent) {
    QObject::connect(&_server, &QTcpServer::newConnection, this, &TcpProxy::onNewConnection);
}

TcpProxy::~TcpProxy() {
    for (const auto& p : _pairs) {
        QObject::disconnect(p->client, nullptr, this, nullptr);
        QObject::disconnect(p->upstream, nullptr, this, nullptr);
        p->client->abort();
        p->upstream->abort();
        delete p->client;
        delete p->upstream;
    }
}

bool TcpProxy::listen(quint16 targetPort, const QHostAddress& target) {
    _target = target;
    _targetPort = targetPort;
    return _server.listen(QHostAddress::LocalHost, 0);
}

quint16 TcpProxy::port() const {
    return _server.serverPort();
}

QUrl TcpProxy::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

int TcpProxy::connectionCount() const {
    return int(_pairs.size());
}

void TcpProxy::onNewConnection() {
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        ++_accepted;
        auto pair = std::make_shared<Pair>();
        Pair* p = pair.get();
        p->client = client;
        // The server is the parent of a pending connection. Without one, the socket's end is left
        // to drop(), resetAll() and the destructor.
        client->setParent(nullptr);
        p->upstream = new QTcpSocket;
        _pairs.append(pair);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, p] { pump(p); });
        QObject::connect(p->upstream, &QTcpSocket::readyRead, this, [this, p] { pump(p); });
        QObject::connect(p->upstream, &QTcpSocket::connected, this, [this, p] {
            p->upstreamReady = true;
            pump(p);
        });
        QObject::connect(client, &QTcpSocket::disconnected, this, [this, p] { drop(p); });
        QObject::connect(p->upstream, &QTcpSocket::disconnected, this, [this, p] { drop(p); });
        QObject::connect(p->upstream, &QTcpSocket::errorOccurred, this, [this, p] {
            // Once connected, an error is left to the disconnected signal, so that drop() can
            // still pass on what was read.
            if (!p->upstreamReady) drop(p);  // the server is gone: so is the client's link
        });
        p->upstream->connectToHost(_target, _targetPort);
    }
}

void TcpProxy::pump(Pair* p) {
    // Returning early loses nothing: the bytes stay in the sockets' read buffers until connected
    // or resumeAll() pumps again.
    if (p->stalled || p->closing || !p->upstreamReady) return;
    if (p->client->bytesAvailable() > 0) p->upstream->write(p->client->readAll());
    if (p->upstream->bytesAvailable() > 0) p->client->write(p->upstream->readAll());
}

void TcpProxy::drop(Pair* p) {
    if (p->closing) return;
    p->closing = true;
    // Pass on what is left, then close the other side too.
    if (p->upstreamReady && !p->stalled) {
        if (p->client->bytesAvailable() > 0) p->upstream->write(p->client->readAll());
        if (p->upstream->bytesAvailable() > 0) p->client->write(p->upstream->readAll());
    }
    QObject::disconnect(p->client, nullptr, this, nullptr);
    QObject::disconnect(p->upstream, nullptr, this, nullptr);
    p->client->disconnectFromHost();
    p->upstream->disconnectFromHost();
    p->client->deleteLater();
    p->upstream->deleteLater();
    // This can free the pair, so p must not be used after it. closeAll() loops over a copy of the
    // list for the same reason.
    _pairs.removeIf([p](const auto& e) { return e.get() == p; });
}

void TcpProxy::resetAll() {
    const auto pairs = _pairs;
    for (const auto& p : pairs) {
        p->closing = true;
        QObject::disconnect(p->client, nullptr, this, nullptr);
        QObject::disconnect(p->upstream, nullptr, this, nullptr);
        resetSocket(p->client);
        resetSocket(p->upstream);
        p->client->deleteLater();
        p->upstream->deleteLater();
    }
    _pairs.clear();
}

void TcpProxy::closeAll() {
    const auto pairs = _pairs;
    for (const auto& p : pairs) drop(p.get());
}

void TcpProxy::stallAll() {
    for (const auto& p : _pairs) p->stalled = true;
}

void TcpProxy::resumeAll() {
    const auto pairs = _pairs;
    for (const auto& p : pairs) {
        // Cleared before pump(), which returns at once for a stalled pair. The call is needed
        // because bytes that already arrived may bring no further readyRead.
        p->stalled = false;
        pump(p.get());
    }
}

}  // namespace talvek::test

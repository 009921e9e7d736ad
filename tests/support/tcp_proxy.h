#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QTcpSocket;

namespace talvek::test {

// A TCP relay between a client under test and a real server, for fault
// injection: it forwards bytes both ways until told to reset every
// connection (RST), close them politely (FIN), or stall them (stop
// forwarding without closing anything, as a dead route or a sleeping peer
// looks). Connections made after a stall are forwarded normally.
class TcpProxy : public QObject {
public:
    explicit TcpProxy(QObject* parent = nullptr);
    ~TcpProxy() override;

    // Listens on a free port of 127.0.0.1 and relays to `targetPort`.
    bool listen(quint16 targetPort, const QHostAddress& target = QHostAddress::LocalHost);
    quint16 port() const;
    // http://127.0.0.1:<port>
    QUrl url() const;
    void setTargetPort(quint16 port) { _targetPort = port; }

    // Connections currently relayed.
    int connectionCount() const;
    // Connections accepted since the start.
    int acceptedCount() const { return _accepted; }

    // Cuts every relayed connection with a reset on both sides.
    void resetAll();
    // Closes every relayed connection politely on both sides.
    void closeAll();
    // Stops forwarding on every current connection; bytes wait, nothing closes.
    void stallAll();
    // Forwards what waited and carries on.
    void resumeAll();

private:
    struct Pair;
    void onNewConnection();
    void pump(Pair* pair);
    void drop(Pair* pair);

    QTcpServer _server;
    QHostAddress _target;
    quint16 _targetPort = 0;
    QList<std::shared_ptr<Pair>> _pairs;
    int _accepted = 0;
};

}  // namespace talvek::test

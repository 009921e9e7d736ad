#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

#include "support/suite_skip.h"

namespace talvek::test {

// The reference service (server/) as a child process for end-to-end tests:
//   node server/src/main.js --port 0 --data <fresh dir> --test-control --quiet [extra]
// It keeps its port and data directory across stop() and start(), so a
// restart looks like the same service coming back (tokens stay valid).
//
//   ReferenceService service({"--ping-interval", "300", "--ping-timeout", "200"});
//   if (!service.start()) QFAIL(qPrintable(service.errorString()));
//   auto ann = service.createUser("ann");
//   auto reply = service.call("GET", "/api/users/profile", {}, ann.accessToken);
class ReferenceService : public QObject {
public:
    explicit ReferenceService(QStringList extraArgs = {}, QObject* parent = nullptr);
    ~ReferenceService() override;

    // Whether node and the service's sources are here (else: why not).
    static bool available(QString* why = nullptr);

    // Starts the service and waits for its "listening on" line. The first
    // start picks a free port and a fresh data directory; later starts reuse
    // them.
    bool start(int timeoutMs = 20000);
    // Stops it (SIGTERM, then kill) and waits until it has gone.
    void stop();
    bool restart(int timeoutMs = 20000) {
        stop();
        return start(timeoutMs);
    }
    bool isRunning() const;

    quint16 port() const { return _port; }
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    QString dataDir() const { return _dataDir ? _dataDir->path() : QString(); }
    // Why start() failed, with the service's output.
    QString errorString() const { return _error; }
    // Everything the service printed so far.
    QString output() const { return QString::fromUtf8(_output); }

    // One HTTP exchange with the service.
    struct Reply {
        int status = 0;    // 0: no reply at all
        QJsonObject body;  // the decoded envelope ({} when not JSON)
        QJsonValue data;   // body["data"]
        QString error;     // transport error text, if any
        bool ok() const { return status >= 200 && status < 300 && body.value("success").toBool(); }
    };
    QCoro::Task<Reply> request(QByteArray method, QString path, QJsonValue body = {},
                               QString bearer = {});
    // The same, waiting for the answer (spins a local event loop).
    Reply call(const QByteArray& method, const QString& path, const QJsonValue& body = {},
               const QString& bearer = {});
    // A test-control route: control("POST", "emit", {...}) calls /__test/emit.
    Reply control(const QByteArray& method, const QString& route, const QJsonValue& body = {});

    struct Account {
        qint64 userId = 0;
        QString username;
        QString password;
        QString accessToken;
        QString refreshToken;
        QJsonObject user;
        bool valid() const { return userId > 0 && !accessToken.isEmpty(); }
    };
    // A new account (test control); `extra` adds fields such as "nickname".
    Account createUser(const QString& username, const QString& password = "pw123456",
                       const QJsonObject& extra = {});
    // Signs in through the public interface.
    Account signIn(const QString& username, const QString& password);
    // A new account signed in through the public interface, as the client
    // does; its nickname is the username unless `extra` names one.
    Account createSignedIn(const QString& username, QJsonObject extra = {});
    // Makes two users friends (both ways).
    bool befriend(qint64 userId, qint64 friendId);
    // The socket journal of a user: handshakes (auth, headers, transport),
    // refusals, disconnect reasons and the events each connection sent.
    QJsonArray sockets(qint64 userId);
    // Emits an event with these arguments to every connection of a user;
    // returns how many connections got it (-1 on failure).
    int emitTo(qint64 userId, const QString& event, const QJsonArray& args);

private:
    void onOutput();

    QStringList _extraArgs;
    std::unique_ptr<QTemporaryDir> _dataDir;
    std::unique_ptr<QProcess> _process;
    QNetworkAccessManager _network;
    quint16 _port = 0;
    QByteArray _output;
    QString _error;
};

}  // namespace talvek::test

// In initTestCase: the reference service, or the suite skips (where skips are
// allowed; see suite_skip.h).
#define TALVEK_NEED_REFERENCE_SERVICE()                               \
    do {                                                              \
        QString talvekWhy;                                            \
        if (!::talvek::test::ReferenceService::available(&talvekWhy)) \
            TALVEK_SKIP_SUITE(talvekWhy.toUtf8());                    \
    } while (false)

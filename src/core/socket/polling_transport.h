#pragma once

#include "core/async/clock.h"
#include "core/socket/engine_transport.h"

#include <QNetworkAccessManager>
#include <QPointer>

class QNetworkReply;

namespace talvek {

// Engine.IO over HTTP long-polling: at most one GET (receiving, held by the
// service until it has something) and one POST (sending) in flight. Bodies
// are UTF-8, packets joined by 0x1E; no POST body exceeds the service's
// maxPayload.
class PollingTransport final : public EngineTransport {
    Q_OBJECT
public:
    PollingTransport(TransportRequest request, Clock& clock, QObject* parent = nullptr);
    ~PollingTransport() override;

    Kind kind() const override { return Kind::Polling; }
    void open() override;
    void setSessionId(const QString& sid) override { _sid = sid; }
    void setMaxPayload(qint64 bytes) override { _maxPayload = bytes; }
    void send(const QStringList& packets) override;
    void close() override;

private:
    QNetworkRequest request() const;
    void poll();
    void onPollFinished();
    void flush();
    void onPostFinished();
    void report(const QString& reason, const QString& detail);
    void done();
    static QString describe(QNetworkReply* reply);

    TransportRequest _request;
    Clock& _clock;
    QNetworkAccessManager _network;
    QString _sid;
    qint64 _maxPayload = 1000000;
    QPointer<QNetworkReply> _get;
    QPointer<QNetworkReply> _post;
    QStringList _queue;
    mutable quint64 _requests = 0;
    bool _reported = false;
    bool _closing = false;
    bool _finished = false;
    Timer _goodbyeTimer;
};

}  // namespace talvek

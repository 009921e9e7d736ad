/*
 * Carries Engine.IO packets over plain HTTP with two request loops that share one session id. Each
 * poll that succeeds has its packets emitted one by one and is followed by the next poll, while
 * posts drain a queue, one body at a time. The first GET goes out without a session id; polling
 * again and posting both need the id, which the owner sets while the open packet is being
 * delivered. A failure is reported once and ends both loops, whereas close() drops only the poll
 * and lets the queue and a close packet go out before finished().
 */
#include "core/socket/polling_transport.h"

#include "core/socket/engine_packet.h"

#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace talvek {

namespace {
constexpr qint64 kGoodbyeMs = 2000;
}  // namespace

PollingTransport::PollingTransport(TransportRequest request, Clock& clock, QObject* parent)
    : EngineTransport(parent), _request(std::move(request)), _clock(clock) {
    // Cookies of a load balancer keep every request of the session on one node.
    _network.setCookieJar(new QNetworkCookieJar(&_network));
}

PollingTransport::~PollingTransport() {
    for (QNetworkReply* r : {_get.data(), _post.data()}) {
        if (!r) continue;
        // abort() emits finished(), which would otherwise run a slot on an object that is being
        // destroyed.
        QObject::disconnect(r, nullptr, this, nullptr);
        r->abort();
    }
}

// The counter keeps two requests of the same millisecond apart: at 36 ms the first two get "10.0"
// and "10.1".
QNetworkRequest PollingTransport::request() const {
    // A fresh cache-buster per request, as proxies may cache GETs.
    const QString buster =
        QString::number(_clock.nowMs(), 36) + u'.' + QString::number(_requests++, 36);
    QNetworkRequest r(engineUrl(_request, Kind::Polling, _sid, buster));
    for (const auto& [name, value] : _request.headers) r.setRawHeader(name, value);
    return r;
}

void PollingTransport::open() {
    poll();
}

void PollingTransport::poll() {
    if (_get || _reported || _closing) return;
    _get = _network.get(request());
    QObject::connect(_get, &QNetworkReply::finished, this, &PollingTransport::onPollFinished);
}

QString PollingTransport::describe(QNetworkReply* reply) {
    // The status is 0 when no HTTP answer arrived at all, and then only Qt's error text can tell
    // why.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString text = status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
    const QByteArray body = reply->readAll().left(200);
    if (!body.isEmpty()) text += QStringLiteral(": ") + QString::fromUtf8(body);
    return text;
}

void PollingTransport::onPollFinished() {
    QNetworkReply* reply = _get.data();
    _get.clear();
    if (!reply) return;
    reply->deleteLater();
    if (_closing || _reported) return;
    if (reply->error() != QNetworkReply::NoError) {
        report(QStringLiteral("transport error"), describe(reply));
        return;
    }
    const auto packets = decodePollingPayload(reply->readAll());
    if (!packets) {
        report(QStringLiteral("transport error"), QStringLiteral("malformed polling body"));
        return;
    }
    for (const EnginePacket& p : *packets) {
        if (p.binary) {
            emit binaryReceived(p.bytes);
        } else {
            // The receiver reads the type from the first character itself, so the decoded packet
            // is put back into its text form.
            emit packetReceived(encodeEnginePacket(p.type, p.data));
        }
        // A handler may have ended us.
        if (_closing || _reported) return;
    }
    // Without an id another GET would ask for a new session instead of continuing this one.
    if (!_sid.isEmpty()) poll();
}

void PollingTransport::send(const QStringList& packets) {
    if (_reported || _closing) return;
    _queue.append(packets);
    flush();
}

void PollingTransport::flush() {
    if (_post || _queue.isEmpty() || _reported || _sid.isEmpty()) return;
    // As many packets as fit in one body; a packet larger than the limit on
    // its own goes alone (the connection never hands us one).
    QByteArray body;
    qsizetype taken = 0;
    for (const QString& p : std::as_const(_queue)) {
        const QByteArray bytes = p.toUtf8();
        // Counts the separator too. With a limit of 10 and packets of 4, 4 and 3 bytes, the second
        // grows the body to 9, the third would make it 13 and waits for the next post.
        const qint64 grown = body.size() + (taken > 0 ? 1 : 0) + bytes.size();
        if (taken > 0 && grown > _maxPayload) break;
        if (taken > 0) body.append(char(kRecordSeparator));
        body.append(bytes);
        ++taken;
    }
    _queue.remove(0, taken);
    QNetworkRequest r = request();
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain;charset=UTF-8"));
    _post = _network.post(r, body);
    QObject::connect(_post, &QNetworkReply::finished, this, &PollingTransport::onPostFinished);
}

void PollingTransport::onPostFinished() {
    QNetworkReply* reply = _post.data();
    _post.clear();
    if (!reply) return;
    reply->deleteLater();
    if (_reported) return;
    if (reply->error() != QNetworkReply::NoError) {
        if (_closing) {
            done();
            return;
        }
        report(QStringLiteral("transport error"), describe(reply));
        return;
    }
    flush();
    // flush() also runs while closing, so no new post here means that the queue, close packet
    // included, is empty.
    if (_closing && !_post) done();
}

void PollingTransport::report(const QString& reason, const QString& detail) {
    if (_reported) return;
    // Set before the signal, so that a handler calling close() gets finished() without another
    // post.
    _reported = true;
    _queue.clear();
    emit failed(reason, detail);
}

void PollingTransport::close() {
    if (_closing) return;
    _closing = true;
    if (_get) {
        QNetworkReply* get = _get.data();
        _get.clear();
        QObject::disconnect(get, nullptr, this, nullptr);
        get->abort();
        get->deleteLater();
    }
    if (_reported || _sid.isEmpty()) {
        done();
        return;
    }
    // Tell the service we are gone, after whatever is still queued.
    _queue.append(encodeEnginePacket(EnginePacket::Type::Close));
    flush();
    if (!_post) {
        done();
        return;
    }
    // Bounds the goodbye: a service that does not answer must not keep the transport alive.
    _goodbyeTimer = _clock.singleShot(kGoodbyeMs, this, [this] {
        if (_post) {
            QNetworkReply* post = _post.data();
            _post.clear();
            QObject::disconnect(post, nullptr, this, nullptr);
            post->abort();
            post->deleteLater();
        }
        done();
    });
}

void PollingTransport::done() {
    if (_finished) return;
    _finished = true;
    _goodbyeTimer.reset();
    emit finished();
}

}  // namespace talvek

/*
 * Builds the endpoint URL for either kind of channel and creates the matching transport object.
 * Both take the same request, whose base URL is copied and left unmodified.
 */
#include "core/socket/engine_transport.h"

#include "core/socket/polling_transport.h"
#include "core/socket/websocket_transport.h"

#include <QUrlQuery>

namespace talvek {

QUrl engineUrl(const TransportRequest& request, EngineTransport::Kind kind, const QString& sid,
               const QString& cacheBuster) {
    // The request's path and the query built here replace any that the base URL has.
    QUrl url = request.baseUrl;
    QString path = request.path;
    // Both slashes are ensured, so "socket.io" and "/socket.io" both become "/socket.io/".
    if (!path.startsWith(u'/')) path.prepend(u'/');
    if (!path.endsWith(u'/')) path.append(u'/');
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    if (kind == EngineTransport::Kind::WebSocket) {
        query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
        // Schemes other than http and https stay as given, so a wss base URL still works.
        if (url.scheme() == u"https") {
            url.setScheme(QStringLiteral("wss"));
        } else if (url.scheme() == u"http") {
            url.setScheme(QStringLiteral("ws"));
        }
    } else {
        query.addQueryItem(QStringLiteral("transport"), QStringLiteral("polling"));
        if (!cacheBuster.isEmpty()) query.addQueryItem(QStringLiteral("t"), cacheBuster);
    }
    // Before the handshake there is no session id, and the parameter is left out rather than sent
    // empty.
    if (!sid.isEmpty()) query.addQueryItem(QStringLiteral("sid"), sid);
    url.setQuery(query);
    return url;
}

std::unique_ptr<EngineTransport> makeDefaultTransport(EngineTransport::Kind kind,
                                                      const TransportRequest& request,
                                                      Clock& clock) {
    if (kind == EngineTransport::Kind::WebSocket) {
        return std::make_unique<WebSocketTransport>(request, clock);
    }
    return std::make_unique<PollingTransport>(request, clock);
}

}  // namespace talvek

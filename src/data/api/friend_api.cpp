#include "data/api/friend_api.h"

#include <QJsonObject>

#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"

namespace talvek {

QCoro::Task<> FriendApi::setRemark(QString friendId, QString remark) {
    const QString path = ApiEndpoints::friendRemark(friendId);
    const QJsonValue body(QJsonObject{{QStringLiteral("remark"), remark}});
    co_await _client->put(path, body);
}

}  // namespace talvek

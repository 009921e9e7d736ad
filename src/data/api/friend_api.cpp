/*
 * Carries out the friend calls as coroutines: each builds a path or body, awaits the shared
 * ApiClient and converts the reply with the lenient JSON readers. Replies of an unexpected shape
 * therefore become empty lists or default-built models, while exceptions from the client pass
 * through to the awaiting caller. Calls without a result ignore the reply's content.
 */
#include "data/api/friend_api.h"

#include <QJsonArray>
#include <QJsonObject>

#include "core/config/api_endpoints.h"
#include "core/network/api_client.h"
#include "core/utils/json_readers.h"
#include "data/api/request_ids.h"
#include "data/models/json_keys.h"

namespace talvek {

QCoro::Task<QList<Friend>> FriendApi::friends() {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::friends);
    QList<Friend> out;
    for (const QJsonValue v : asJsonList(reply)) {
        // The flag is forced on because being in this list is what makes the user a friend,
        // whatever the entry itself says. detail and searchUsers keep what Friend::fromJson read,
        // since they can return strangers.
        out.append(Friend::fromJson(asJsonMap(v)).copyWith({.isFriend = true}));
    }
    co_return out;
}

QCoro::Task<Friend> FriendApi::detail(QString userId) {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::friendDetail(userId));
    co_return Friend::fromJson(asJsonMap(reply));
}

QCoro::Task<QList<Friend>> FriendApi::searchUsers(QString keyword) {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::userSearch(keyword));
    QJsonValue found = reply;
    if (reply.isObject()) {
        const QJsonValue inner = json_keys::firstValue(reply.toObject(), {"users", "list"});
        // Without either key the whole reply stays in place, so asJsonList can still accept a bare
        // list or look under its other keys, such as "items".
        if (!inner.isUndefined()) found = inner;
    }
    QList<Friend> out;
    for (const QJsonValue v : asJsonList(found)) out.append(Friend::fromJson(asJsonMap(v)));
    co_return out;
}

QCoro::Task<> FriendApi::sendRequest(QString userId, std::optional<QString> message) {
    QJsonObject body{
        {QStringLiteral("friendId"), idValue(userId)},
        {QStringLiteral("source"), QStringLiteral("search")},
    };
    const QString text = message ? message->trimmed() : QString();
    // A message of blanks trims to nothing and its key is left out; " hi " is sent as "hi".
    if (!text.isEmpty()) body.insert(QStringLiteral("message"), text);
    co_await _client->post(ApiEndpoints::friendRequest, body);
}

QCoro::Task<QList<FriendRequest>> FriendApi::requests() {
    const QJsonValue reply = co_await _client->get(ApiEndpoints::friendRequests);
    QList<FriendRequest> out;
    // Only "received" is read. A reply that is a bare list has no such key and gives no requests,
    // while {"received": {"list": [...]}} still works because asJsonList unwraps it.
    for (const QJsonValue v : asJsonList(asJsonMap(reply).value(QLatin1String("received")))) {
        out.append(FriendRequest::fromJson(asJsonMap(v)));
    }
    co_return out;
}

QCoro::Task<> FriendApi::handleRequest(QString requestId, bool accept) {
    const QJsonObject body{
        {QStringLiteral("requestId"), idValue(requestId)},
        {QStringLiteral("action"), accept ? QStringLiteral("accept") : QStringLiteral("reject")},
    };
    co_await _client->post(ApiEndpoints::friendHandle, body);
}

QCoro::Task<> FriendApi::setRemark(QString friendId, QString remark) {
    const QString path = ApiEndpoints::friendRemark(friendId);
    // An empty remark is sent like any other, since that is how a remark is cleared.
    const QJsonValue body(QJsonObject{{QStringLiteral("remark"), remark}});
    co_await _client->put(path, body);
}

QCoro::Task<> FriendApi::blockFriend(QString userId) {
    co_await _client->put(ApiEndpoints::friendBlock(userId));
}

QCoro::Task<> FriendApi::deleteFriend(QString userId) {
    co_await _client->del(ApiEndpoints::friendDelete(userId));
}

}  // namespace talvek

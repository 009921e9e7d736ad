#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/api/widget_guard.h"
#include "data/models/friend.h"

namespace talvek {

class ApiClient;

// The service's friend calls. Keeps no state; failures are the HTTP
// client's ApiException. Calls are virtual so that controllers can be driven
// by a scripted stand-in.
class FriendApi {
public:
    explicit FriendApi(std::shared_ptr<ApiClient> client) : _client(std::move(client)) {}
    virtual ~FriendApi() = default;
    FriendApi(const FriendApi&) = delete;
    FriendApi& operator=(const FriendApi&) = delete;

    // The friend list in the service's order; every entry is a friend.
    virtual QCoro::Task<QList<Friend>> friends();
    // One user's profile as the signed-in user sees it.
    virtual QCoro::Task<Friend> detail(QString userId);
    // Users matching a phone number, account number or name.
    virtual QCoro::Task<QList<Friend>> searchUsers(QString keyword);
    // Asks a user to become a friend; a blank message is not sent.
    virtual QCoro::Task<> sendRequest(QString userId, std::optional<QString> message = {});
    // The requests the signed-in user received, in the service's order.
    virtual QCoro::Task<QList<FriendRequest>> requests();
    virtual QCoro::Task<> handleRequest(QString requestId, bool accept);
    // Sets (or, with an empty text, clears) the remark shown for a friend.
    virtual QCoro::Task<> setRemark(QString friendId, QString remark);
    virtual QCoro::Task<> blockFriend(QString userId);
    virtual QCoro::Task<> deleteFriend(QString userId);

protected:
    FriendApi() = default;  // for fakes

private:
    std::shared_ptr<ApiClient> _client;
};

}  // namespace talvek

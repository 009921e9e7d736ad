#pragma once

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace talvek {

class ApiClient;

// The service's friend calls. Failures raise ApiException. Calls are virtual
// so that controllers can be driven by a scripted stand-in.
class FriendApi {
public:
    explicit FriendApi(std::shared_ptr<ApiClient> client) : _client(std::move(client)) {}
    virtual ~FriendApi() = default;
    FriendApi(const FriendApi&) = delete;
    FriendApi& operator=(const FriendApi&) = delete;

    // Sets (or, with an empty text, clears) the remark shown for a friend.
    virtual QCoro::Task<> setRemark(QString friendId, QString remark);

protected:
    FriendApi() = default;  // for fakes

private:
    std::shared_ptr<ApiClient> _client;
};

}  // namespace talvek

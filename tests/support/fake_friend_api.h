#pragma once

// A scripted stand-in for the friend calls. Every call is recorded. A call
// answers at once when the test set an answer for it (the `...Reply` fields,
// `plainAnswer`); otherwise it waits until the test resolves its Deferred,
// so the order of answers and events is chosen by the test.

#include <QList>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/async/deferred.h"
#include "data/api/friend_api.h"

namespace talvek::test {

class FakeFriendApi final : public FriendApi {
public:
    // Calls without a value; `what` names the call and its arguments:
    // "sendRequest <id> [<message>]", "handle <id> accept|reject",
    // "remark <id> <remark>", "block <id>", "delete <id>".
    struct PlainCall {
        QString what;
        Deferred<bool> result;
    };
    template <typename T>
    struct Call {
        QString argument;  // the id or keyword, empty for the lists
        Deferred<T> result;
    };

    // Answers given at once when set.
    std::optional<QList<Friend>> friendsReply;
    std::optional<QList<FriendRequest>> requestsReply;
    std::optional<QList<Friend>> searchReply;
    // For plain calls: a null result succeeds at once, an error fails at
    // once; without this function plain calls wait for their Deferred.
    std::function<std::exception_ptr(const QString& what)> plainAnswer;

    QList<std::shared_ptr<Call<QList<Friend>>>> friendsCalls;
    QList<std::shared_ptr<Call<QList<FriendRequest>>>> requestsCalls;
    QList<std::shared_ptr<Call<QList<Friend>>>> searchCalls;
    QList<std::shared_ptr<Call<Friend>>> detailCalls;
    QList<std::shared_ptr<PlainCall>> plainCalls;

    QCoro::Task<QList<Friend>> friends() override { return answer(friendsCalls, {}, friendsReply); }
    QCoro::Task<QList<FriendRequest>> requests() override {
        return answer(requestsCalls, {}, requestsReply);
    }
    QCoro::Task<QList<Friend>> searchUsers(QString keyword) override {
        return answer(searchCalls, keyword, searchReply);
    }
    QCoro::Task<Friend> detail(QString userId) override {
        return answer(detailCalls, userId, std::optional<Friend>());
    }
    QCoro::Task<> sendRequest(QString userId, std::optional<QString> message) override {
        // No message at all reads "sendRequest <id>", an empty one keeps the space.
        return plain("sendRequest " + userId + (message ? " " + *message : QString()));
    }
    QCoro::Task<> handleRequest(QString requestId, bool accept) override {
        return plain("handle " + requestId + (accept ? " accept" : " reject"));
    }
    QCoro::Task<> setRemark(QString friendId, QString remark) override {
        return plain("remark " + friendId + " " + remark);
    }
    QCoro::Task<> blockFriend(QString userId) override { return plain("block " + userId); }
    QCoro::Task<> deleteFriend(QString userId) override { return plain("delete " + userId); }

    QStringList plainNames() const {
        QStringList out;
        for (const auto& c : plainCalls) out.append(c->what);
        return out;
    }

    // The oldest plain call still waiting, if any.
    std::shared_ptr<PlainCall> pendingPlain() const {
        for (const auto& c : plainCalls) {
            if (!c->result.isReady()) return c;
        }
        return nullptr;
    }

    // Fails every call still waiting, so that no coroutine is left
    // suspended when a test ends. Returns how many there were.
    int failPending() {
        const auto gone = std::make_exception_ptr(std::runtime_error("the test has ended"));
        int n = 0;
        auto fail = [&](auto& deferred) {
            if (deferred.isReady()) return;
            deferred.fail(gone);
            ++n;
        };
        // Failing one call may start another: take a snapshot each round.
        for (const auto& c : QList(friendsCalls)) fail(c->result);
        for (const auto& c : QList(requestsCalls)) fail(c->result);
        for (const auto& c : QList(searchCalls)) fail(c->result);
        for (const auto& c : QList(detailCalls)) fail(c->result);
        for (const auto& c : QList(plainCalls)) fail(c->result);
        return n;
    }
    void failAllPending() {
        while (failPending() > 0) {
        }
    }

private:
    template <typename T>
    static QCoro::Task<T> answer(QList<std::shared_ptr<Call<T>>>& calls, QString argument,
                                 std::optional<T> reply) {
        auto call = std::make_shared<Call<T>>();
        call->argument = argument;
        if (reply) call->result.resolve(*reply);
        calls.append(call);
        Deferred<T> result = call->result;
        co_return co_await result;
    }

    QCoro::Task<> plain(QString what) {
        auto call = std::make_shared<PlainCall>();
        call->what = what;
        if (plainAnswer) {
            if (std::exception_ptr e = plainAnswer(what)) {
                call->result.fail(e);
            } else {
                call->result.resolve(true);
            }
        }
        plainCalls.append(call);
        Deferred<bool> result = call->result;
        co_await result;
    }
};

}  // namespace talvek::test

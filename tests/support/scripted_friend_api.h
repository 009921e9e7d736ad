/*
 * Holds friend calls open until a test answers them. Calls with a result are kept as a Deferred,
 * paired with the argument where there is one; calls without a result go through plain() and are
 * known by their text. A test reads the lists or pendingPlain(), resolves the entry, and the
 * suspended coroutine goes on to its caller.
 */
#pragma once

// A scripted stand-in for the friend calls: every call is recorded and
// answers only when the test resolves its Deferred.

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/async/deferred.h"
#include "data/api/friend_api.h"

namespace talvek::test {

class ScriptedFriendApi final : public FriendApi {
public:
    ScriptedFriendApi() = default;

    // A call without a value; `what` names it and its arguments, e.g.
    // "sendRequest u7 hi", "setRemark u7 Bo", "deleteFriend u7".
    struct PlainCall {
        QString what;
        Deferred<bool> result;
    };
    QList<Deferred<QList<Friend>>> friendsCalls;
    QList<Deferred<QList<FriendRequest>>> requestsCalls;
    // Paired with the keyword, so a test can answer a later search before an earlier one.
    // Repeating a keyword adds another entry.
    QList<std::pair<QString, Deferred<QList<Friend>>>> searchCalls;
    QList<std::pair<QString, Deferred<Friend>>> detailCalls;
    QList<std::shared_ptr<PlainCall>> plainCalls;

    QCoro::Task<QList<Friend>> friends() override {
        friendsCalls.append(Deferred<QList<Friend>>());
        // Copied out before suspending: the list may grow and move its elements meanwhile, so a
        // reference into it could dangle. The copy must share its result with the element the test
        // resolves.
        Deferred<QList<Friend>> d = friendsCalls.last();
        co_return co_await d;
    }
    QCoro::Task<Friend> detail(QString userId) override {
        detailCalls.append({userId, Deferred<Friend>()});
        Deferred<Friend> d = detailCalls.last().second;
        co_return co_await d;
    }
    QCoro::Task<QList<Friend>> searchUsers(QString keyword) override {
        searchCalls.append({keyword, Deferred<QList<Friend>>()});
        Deferred<QList<Friend>> d = searchCalls.last().second;
        co_return co_await d;
    }
    QCoro::Task<QList<FriendRequest>> requests() override {
        requestsCalls.append(Deferred<QList<FriendRequest>>());
        Deferred<QList<FriendRequest>> d = requestsCalls.last();
        co_return co_await d;
    }
    // An absent message adds nothing, while an empty one still adds the space: "sendRequest u7"
    // against "sendRequest u7 ".
    QCoro::Task<> sendRequest(QString userId, std::optional<QString> message) override {
        co_await plain(QStringLiteral("sendRequest ") + userId +
                       (message ? u' ' + *message : QString()));
    }
    // The decision becomes the last word, as in "handleRequest 5 reject".
    QCoro::Task<> handleRequest(QString requestId, bool accept) override {
        co_await plain(QStringLiteral("handleRequest ") + requestId +
                       (accept ? QStringLiteral(" accept") : QStringLiteral(" reject")));
    }
    QCoro::Task<> setRemark(QString friendId, QString remark) override {
        co_await plain(QStringLiteral("setRemark ") + friendId + u' ' + remark);
    }
    QCoro::Task<> blockFriend(QString userId) override {
        co_await plain(QStringLiteral("blockFriend ") + userId);
    }
    QCoro::Task<> deleteFriend(QString userId) override {
        co_await plain(QStringLiteral("deleteFriend ") + userId);
    }

    QStringList plainNames() const {
        QStringList out;
        for (const auto& c : plainCalls) out << c->what;
        return out;
    }
    // The oldest unanswered plain call.
    std::shared_ptr<PlainCall> pendingPlain() const {
        // Goes through the list in call order and skips answered entries: with the first of three
        // answered, the second is returned. Null means that none is waiting.
        for (const auto& c : plainCalls) {
            if (!c->result.isReady()) return c;
        }
        return nullptr;
    }

private:
    QCoro::Task<> plain(QString what) {
        auto call = std::make_shared<PlainCall>();
        call->what = std::move(what);
        plainCalls.append(call);
        Deferred<bool> d = call->result;
        // The value is dropped, so true and false both complete the call; a failure is passed on
        // to the caller.
        co_await d;
    }
};

}  // namespace talvek::test

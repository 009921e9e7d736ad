#pragma once

// A scripted stand-in for the group calls. Every call is recorded. A call
// answers at once when the test set an answer for it (the `...Reply` fields,
// `plainAnswer`); otherwise it waits until the test resolves its Deferred,
// so the order of answers and events is chosen by the test.

#include <QList>
#include <QMap>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/async/deferred.h"
#include "data/api/group_api.h"

namespace talvek::test {

class FakeGroupApi final : public GroupApi {
public:
    // Calls without a value; `what` names the call and its arguments:
    // "invite <group> <id,id,...>", "remove <group> <user>", "quit <group>".
    struct PlainCall {
        QString what;
        Deferred<bool> result;
    };
    template <typename T>
    struct Call {
        QString argument;  // the group id; empty for the list
        Deferred<T> result;
    };
    struct CreateCall {
        QStringList memberIds;
        QString name;
        Deferred<std::optional<Group>> result;
    };

    // Answers given at once when set. The per-group ones answer for the
    // groups they hold and leave the others waiting.
    std::optional<QList<Group>> groupsReply;
    QMap<QString, std::optional<Group>> detailReplies;
    QMap<QString, QList<GroupMember>> membersReplies;
    QMap<QString, QList<GroupMemberBrief>> briefsReplies;
    // For createGroup: the answer given at once (a null function waits).
    std::function<std::optional<Group>(const QStringList& ids, const QString& name)> createAnswer;
    // For plain calls: a null result succeeds at once, an error fails at
    // once; without this function plain calls wait for their Deferred.
    std::function<std::exception_ptr(const QString& what)> plainAnswer;
    // Who of those invited the service turns away (as if they had blocked
    // the inviter); everyone else joins.
    QStringList refuses;

    QList<std::shared_ptr<Call<QList<Group>>>> groupsCalls;
    QList<std::shared_ptr<Call<std::optional<Group>>>> detailCalls;
    QList<std::shared_ptr<Call<QList<GroupMember>>>> membersCalls;
    QList<std::shared_ptr<Call<QList<GroupMemberBrief>>>> briefsCalls;
    QList<std::shared_ptr<CreateCall>> createCalls;
    QList<std::shared_ptr<PlainCall>> plainCalls;

    QCoro::Task<QList<Group>> groups() override { return answer(groupsCalls, {}, groupsReply); }
    QCoro::Task<std::optional<Group>> detail(QString groupId) override {
        return answer(detailCalls, groupId,
                      detailReplies.contains(groupId)
                          ? std::optional<std::optional<Group>>(detailReplies.value(groupId))
                          : std::nullopt);
    }
    QCoro::Task<QList<GroupMember>> members(QString groupId) override {
        return answer(membersCalls, groupId,
                      membersReplies.contains(groupId)
                          ? std::optional<QList<GroupMember>>(membersReplies.value(groupId))
                          : std::nullopt);
    }
    QCoro::Task<QList<GroupMemberBrief>> memberBriefs(QString groupId) override {
        return answer(briefsCalls, groupId,
                      briefsReplies.contains(groupId)
                          ? std::optional<QList<GroupMemberBrief>>(briefsReplies.value(groupId))
                          : std::nullopt);
    }
    QCoro::Task<std::optional<Group>> createGroup(QStringList memberIds, QString name) override {
        auto call = std::make_shared<CreateCall>();
        call->memberIds = memberIds;
        call->name = name;
        if (createAnswer) call->result.resolve(createAnswer(memberIds, name));
        createCalls.append(call);
        Deferred<std::optional<Group>> result = call->result;
        co_return co_await result;
    }
    QCoro::Task<GroupInvitation> invite(QString groupId, QStringList memberIds) override {
        co_await plain("invite " + groupId + " " + memberIds.join(','));
        GroupInvitation outcome;
        for (const QString& id : memberIds) {
            (refuses.contains(id) ? outcome.refused : outcome.joined).append(id);
        }
        co_return outcome;
    }
    QCoro::Task<> removeMember(QString groupId, QString userId) override {
        return plain("remove " + groupId + " " + userId);
    }
    QCoro::Task<> quit(QString groupId) override { return plain("quit " + groupId); }

    QStringList plainNames() const {
        QStringList out;
        for (const auto& c : plainCalls) out.append(c->what);
        return out;
    }
    // The group ids asked for, in order, by one kind of call.
    template <typename T>
    static QStringList argumentsOf(const QList<std::shared_ptr<Call<T>>>& calls) {
        QStringList out;
        for (const auto& c : calls) out.append(c->argument);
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
        for (const auto& c : QList(groupsCalls)) fail(c->result);
        for (const auto& c : QList(detailCalls)) fail(c->result);
        for (const auto& c : QList(membersCalls)) fail(c->result);
        for (const auto& c : QList(briefsCalls)) fail(c->result);
        for (const auto& c : QList(createCalls)) fail(c->result);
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

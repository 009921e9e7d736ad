/*
 * Lets a test play the server for chat and conversation code. An overridden API method stores its
 * arguments with a new Deferred in a list and then suspends on it; the test looks up the entry,
 * checks the arguments and resolves or fails the result, which resumes the caller. Calls that
 * return a value have lists of their own, while those that return nothing share plainCalls and are
 * told apart by a text. failPending() belongs at the end of a test, after the answers the test
 * gives itself.
 */
#pragma once

// Scripted stand-ins for the message API and the real-time link: every call
// is recorded and answers only when the test resolves its Deferred, so the
// order in which answers and events arrive is chosen by the test.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include "core/async/deferred.h"
#include "data/api/message_api.h"
#include "features/chat/message_link.h"

namespace talvek::test {

// Keeps the ids in call order and sends nothing. An id marked twice is listed twice, so a test can
// notice a repeated receipt.
class FakeMessageLink final : public MessageLink {
public:
    QStringList received;
    void markReceived(const QString& messageId) override { received.append(messageId); }
};

class FakeMessageApi final : public MessageApi {
public:
    // The base class gets a null pointer because the methods overridden here take their answers
    // from Deferreds and do not go through it.
    FakeMessageApi() : MessageApi(nullptr) {}

    // Entries are held by shared_ptr, so a test can keep one while later calls make the list grow.
    // The optionals are stored as passed, which keeps an absent lastId distinct from an empty one.
    struct HistoryCall {
        QString targetId;
        std::optional<QString> user;
        bool isGroup = false;
        std::optional<QString> lastId;
        int limit = 0;
        Deferred<QList<Message>> result;
    };
    struct SendCall {
        QString content;
        std::optional<QString> user;
        bool isGroup = false;
        QString targetId;
        SendOptions options;
        Deferred<std::optional<Message>> result;
    };
    struct UploadCall {
        QByteArray bytes;
        QString fileName;
        QString mimeType;
        // Stored but not called by upload(): progress during an upload has to come from the test.
        UploadProgress progress;
        Deferred<QString> result;
    };
    struct SearchCall {
        QString targetId;
        std::optional<QString> user;
        bool isGroup = false;
        QString keyword;
        Deferred<QList<Message>> result;
    };
    // Calls without a value; `what` names the call and its arguments.
    struct PlainCall {
        QString what;
        // The bool has no meaning: plain() awaits it and drops it, so true and false both complete
        // the call, and only a failure looks different to the caller.
        Deferred<bool> result;
    };

    QList<std::shared_ptr<HistoryCall>> historyCalls;
    QList<std::shared_ptr<SendCall>> sendCalls;
    QList<std::shared_ptr<UploadCall>> uploadCalls;
    QList<std::shared_ptr<SearchCall>> searchCalls;
    QList<std::shared_ptr<PlainCall>> plainCalls;
    QList<Deferred<QList<Conversation>>> conversationCalls;

    // Records first and suspends after. A QCoro task runs at once up to its first suspension, so
    // the entry is in historyCalls by the time the caller holds the task. Two calls with equal
    // arguments give two entries, which can be answered in either order.
    QCoro::Task<QList<Message>> history(QString targetId, std::optional<QString> user, bool isGroup,
                                        std::optional<QString> lastId, int limit) override {
        auto call = std::make_shared<HistoryCall>();
        call->targetId = targetId;
        call->user = user;
        call->isGroup = isGroup;
        call->lastId = lastId;
        call->limit = limit;
        historyCalls.append(call);
        // This copy and the one in the entry must stand for the same result: the test resolves the
        // entry's while the coroutine awaits this one.
        Deferred<QList<Message>> result = call->result;
        co_return co_await result;
    }

    QCoro::Task<std::optional<Message>> send(QString content, std::optional<QString> user,
                                             bool isGroup, QString targetId,
                                             SendOptions options) override {
        auto call = std::make_shared<SendCall>();
        call->content = content;
        call->user = user;
        call->isGroup = isGroup;
        call->targetId = targetId;
        call->options = options;
        sendCalls.append(call);
        Deferred<std::optional<Message>> result = call->result;
        co_return co_await result;
    }

    QCoro::Task<QString> upload(QByteArray bytes, QString fileName, QString mimeType,
                                UploadProgress progress) override {
        auto call = std::make_shared<UploadCall>();
        call->bytes = bytes;
        call->fileName = fileName;
        call->mimeType = mimeType;
        call->progress = progress;
        uploadCalls.append(call);
        Deferred<QString> result = call->result;
        co_return co_await result;
    }

    QCoro::Task<> revoke(QString id) override { return plain("revoke " + id); }
    // The flag becomes a word in the text: target 7 with isGroup true is recorded as "clear 7
    // group".
    QCoro::Task<> clear(QString targetId, bool isGroup) override {
        return plain("clear " + targetId + (isGroup ? " group" : " private"));
    }
    QCoro::Task<QList<Conversation>> conversations() override {
        Deferred<QList<Conversation>> result;
        conversationCalls.append(result);
        co_return co_await result;
    }
    QCoro::Task<QList<Message>> searchInConversation(QString targetId, std::optional<QString> user,
                                                     bool isGroup, QString keyword) override {
        auto call = std::make_shared<SearchCall>();
        call->targetId = targetId;
        call->user = user;
        call->isGroup = isGroup;
        call->keyword = keyword;
        searchCalls.append(call);
        Deferred<QList<Message>> result = call->result;
        co_return co_await result;
    }
    QCoro::Task<> deleteConversation(QString id) override { return plain("delete " + id); }
    QCoro::Task<> muteConversation(QString id, bool muted) override {
        return plain("mute " + id + (muted ? " on" : " off"));
    }
    QCoro::Task<> pinConversation(QString id, bool pinned) override {
        return plain("pin " + id + (pinned ? " on" : " off"));
    }
    QCoro::Task<> markConversationRead(QString id) override { return plain("read " + id); }
    QCoro::Task<> markUnread(QString id) override { return plain("unread " + id); }

    // Fails every call still waiting, so that no coroutine is left
    // suspended when a test ends. Returns how many there were.
    int failPending() {
        const auto gone = std::make_exception_ptr(std::runtime_error("the test has ended"));
        int n = 0;
        auto fail = [&](auto& deferred) {
            // Calls already answered are left alone and not counted: of three history calls with
            // one answered, this adds 2.
            if (deferred.isReady()) return;
            deferred.fail(gone);
            ++n;
        };
        // Failing one call may start another: take a snapshot each round.
        for (const auto& c : QList(historyCalls)) fail(c->result);
        for (const auto& c : QList(sendCalls)) fail(c->result);
        for (const auto& c : QList(uploadCalls)) fail(c->result);
        for (const auto& c : QList(searchCalls)) fail(c->result);
        for (const auto& c : QList(plainCalls)) fail(c->result);
        // Here the snapshot copies the Deferreds themselves, so failing a copy has to reach the
        // coroutine that awaits the original.
        for (auto& d : QList(conversationCalls)) fail(d);
        return n;
    }

    std::shared_ptr<PlainCall> lastPlain() const {
        return plainCalls.isEmpty() ? nullptr : plainCalls.last();
    }
    QStringList plainNames() const {
        QStringList out;
        for (const auto& c : plainCalls) out.append(c->what);
        return out;
    }

private:
    // The text comes in by value and so lives in this coroutine while it waits.
    QCoro::Task<> plain(QString what) {
        auto call = std::make_shared<PlainCall>();
        call->what = what;
        plainCalls.append(call);
        Deferred<bool> result = call->result;
        co_await result;
    }
};

}  // namespace talvek::test

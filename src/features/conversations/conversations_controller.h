#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/graph/async_controller.h"
#include "data/models/conversation.h"
#include "data/models/message.h"
#include "features/chat/message_link.h"
#include "features/conversations/conversation_list.h"

namespace talvek {

class Clock;
class MessageApi;

// The signed-in user's conversation list, always in display order (pinned
// first, then newest first). Follows new messages on the link, reloads quietly
// after reconnections and resyncs, and applies the list pane's actions locally
// first and then on the service.
//
// A change to one conversation (a message in, a send, a switch) moves that
// one row in the shared list instead of copying and sorting the whole list:
// an index of targets and sort keys finds the row, and a binary search its new
// place, so its cost hardly grows with the number of conversations.
class ConversationsController : public AsyncController<ConversationList> {
    Q_OBJECT
public:
    using RemarkSetter = std::function<QCoro::Task<>(QString friendId, QString remark)>;
    struct Deps {
        std::shared_ptr<MessageApi> api;
        std::shared_ptr<MessageLink> link;
        Clock* clock = nullptr;
        UserIdReader currentUserId;
        // The conversation whose chat is shown, read when a message arrives.
        std::function<std::optional<Conversation>()> selectedConversation;
        // Stores a friend's remark on the service.
        RemarkSetter setRemark;
        // Whether the user deleted this message of that chat on this copy:
        // a reload must not preview it again.
        std::function<bool(bool isGroup, const QString& targetId, const QString& messageId)>
            isDeleted;
    };

    explicit ConversationsController(Deps deps, QObject* parent = nullptr);
    ~ConversationsController() override;

    // Loading that keeps the previous list, then the fresh list or an error.
    QCoro::Task<> refresh();
    // A fresh list on success; failures change nothing.
    QCoro::Task<> silentRefresh();
    void markRead(const QString& conversationId);
    QCoro::Task<> markReadRemote(QString conversationId);
    QCoro::Task<> markUnread(QString conversationId);
    // Fail with the service's error after putting the switch back.
    QCoro::Task<> setMuted(QString conversationId, bool muted);
    QCoro::Task<> setPinned(QString conversationId, bool pinned);
    QCoro::Task<> remove(QString conversationId);
    QCoro::Task<> setRemark(QString conversationId, QString friendId, QString remark);
    void applyRemarkByTarget(const QString& peerId, const QString& remark);
    void bumpOnSend(const QString& preview, bool isGroup, const QString& targetId,
                    std::optional<QDateTime> time = std::nullopt);
    // Sends copies of `messages` (in list order; withdrawn ones stay behind)
    // to the conversation with this peer or group, one after another; one
    // that fails is skipped. No chat takes them in here: they come back over
    // the link. The conversation then moves up with the preview of the last
    // message given. Stops when a sign-out drops the list.
    QCoro::Task<> forward(QList<Message> messages, bool isGroup, QString targetId);

    // A chat's newest message was withdrawn (by either side): its preview
    // says so at once, unless the list already shows a later message.
    void showRevoked(const Message& revoked, bool isGroup, const QString& targetId);
    // A chat's newest message was deleted here: its preview shows the message
    // before it (`newest`), or nothing, unless the list already shows a
    // later message.
    void showAfterDeletion(const QString& deletedId, const std::optional<Message>& newest,
                           bool isGroup, const QString& targetId);

    // Pinned first, then the latest update first; no update counts as 1970.
    static void sortByTime(QList<Conversation>& list);
    // What the list shows as the last message for an incoming one.
    static QString previewOf(const Message& message);

signals:
    // The list after each quiet reload caused by the link (not after local
    // changes or refreshes). Emitted after the reloading handler returned.
    void reloaded(const QList<Conversation>& list);

protected:
    QCoro::Task<ConversationList> build() override;

private:
    void _onIncoming(const QJsonObject& payload);
    // A withdrawal on the link of the message a conversation shows last.
    void _onRevoked(const QString& messageId);
    // The conversation's last message says it was withdrawn, by whom.
    void showLastRevoked(qsizetype row, const QString& messageId, const QString& senderId,
                         const QString& carriedName, bool mine);
    void onConnectionState(bool connected);
    QCoro::Task<> _silentReload();
    void _replace(const QString& conversationId,
                  const std::function<Conversation(const Conversation&)>& change);
    QCoro::Task<> setSwitch(QString conversationId, bool value, bool pin);
    QCoro::Task<ConversationList> load();
    // Puts `value` in place of row `from` and moves it to where its sort key
    // belongs (among equal keys it keeps its place relative to the others).
    void moveRow(qsizetype from, Conversation value);
    // Rebuilds the index when the list is not the one it describes; false when
    // it cannot serve (repeated ids or an unsorted list), and the slow paths
    // run instead.
    bool ensureIndex();
    // A listed conversation as the index knows it.
    struct IndexedRow {
        QString id;
        ConversationList::SortKey key;
    };
    // Row of the first listed conversation of this chat, or -1.
    qsizetype rowOfChat(bool isGroup, const QString& targetId);
    // Row of the conversation with this id, or -1; needs the index.
    qsizetype rowOf(const QString& id) const;
    // Row of an indexed conversation, found by its key alone.
    qsizetype rowOf(const IndexedRow& row) const;
    // The conversations with this peer or group; needs the index.
    const QList<IndexedRow>& rowsWithTarget(const QString& targetId) const;
    // The whole-list path: the change applied to every row it names, sorted
    // again when `resort`.
    void replaceAll(const std::function<bool(Conversation&)>& change, bool resort);
    // A local change that changed nothing still ends a loading or error
    // state, as any local change does.
    void endLoading();

    Deps _deps;
    bool _lastConnected = false;
    QList<QMetaObject::Connection> _subscriptions;

    using SortKey = ConversationList::SortKey;
    // A live message names its peer or group: one look-up finds its rows
    // and their keys. Actions name the conversation, through its target.
    QHash<QString, QList<IndexedRow>> _rowsByTarget;
    QHash<QString, QString> _targetById;
    std::optional<quint64> _indexed;  // version of the list the index describes
    bool _indexUsable = false;
};

}  // namespace talvek

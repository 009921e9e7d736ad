#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/async/alive.h"
#include "core/async/async_semaphore.h"
#include "core/async/deferred.h"
#include "core/graph/controller.h"
#include "features/chat/chat_key.h"
#include "features/chat/chat_membership.h"
#include "features/chat/chat_state.h"
#include "features/chat/deleted_messages.h"
#include "features/chat/history_pager.h"
#include "features/chat/message_link.h"
#include "features/chat/message_list.h"
#include "features/chat/outgoing_message.h"

namespace talvek {

class ChatEventRouter;
class MessageApi;
class Clock;

// The messages of one conversation: history in pages, merges of pages and
// live events without duplicates, receipts, revocations, and optimistic
// sending. Lives from its first use until sign-out.
class ChatController : public StateController<ChatState> {
    Q_OBJECT
public:
    using BumpOnSend = std::function<void(const QString& preview, bool isGroup,
                                          const QString& targetId, const QDateTime& time)>;
    using ShowRevoked =
        std::function<void(const Message& revoked, bool isGroup, const QString& targetId)>;
    using ShowAfterDeletion =
        std::function<void(const QString& deletedId, const std::optional<Message>& newest,
                           bool isGroup, const QString& targetId)>;
    struct Deps {
        std::shared_ptr<MessageApi> api;
        std::shared_ptr<MessageLink> link;
        // Hands this chat its new messages, receipts and revocations.
        ChatEventRouter* router = nullptr;
        Clock* clock = nullptr;
        UserIdReader currentUserId;
        // Moves the conversation to the top of the list after a send.
        BumpOnSend bumpOnSend;
        // Tells the list that the chat's newest message was withdrawn.
        ShowRevoked showRevoked;
        // Tells the list that the chat's newest message was deleted, and
        // which one is the newest now (none: nothing is left to show).
        ShowAfterDeletion showAfterDeletion;
        // Shared by every chat: how many automatic history loads may run at
        // once, so that a start-up with hundreds of chats neither floods the
        // connection pool (where queued requests would time out) nor keeps
        // the user's own requests waiting behind it.
        std::shared_ptr<AsyncSemaphore> backgroundLoads;
        // What the user deleted here: no page or event brings it back.
        DeletedMessages deleted;
    };

    static constexpr int kPageSize = 200;
    static constexpr int kPrefetchCap = 600;
    // Pause before each automatic page, so that a start-up with many chats
    // does not merge pages back to back.
    static constexpr int kPrefetchSpacingMs = 250;
    // Pages a jump to a search hit may fetch.
    static constexpr int kJumpPageLimit = 15;
    // How far a quiet reload pages back to meet what the chat already holds.
    static constexpr int kCatchUpLimit = 600;
    // How long after sending the sender may still withdraw a message.
    static constexpr int kRevokeWindowSeconds = 120;

    ChatController(ChatKey key, Deps deps, QObject* parent = nullptr);
    ~ChatController() override;

    bool isGroup() const { return _key.isGroup; }
    const QString& targetId() const { return _key.targetId; }
    const ChatKey& key() const { return _key; }
    bool isVisible() const { return _visible; }
    // An automatic fetch of older pages is running.
    bool isPrefetching() const { return _prefetching; }

    // Shows a local copy at once and posts it in the background; the copy is
    // replaced by the stored message or marked failed. Blank text does nothing.
    void send(const QString& text, const ReplyInfo& reply = {});
    void sendMedia(const QByteArray& bytes, const QString& fileName, bool isVideo,
                   const QString& mimeType);
    // Fetches the page before the oldest message (when scrolling reaches it).
    QCoro::Task<> loadOlder();
    // Whether the signed-in user may still withdraw the message: their own,
    // stored by the service, sent at most two minutes ago.
    bool canRevoke(const Message& message) const;
    // Fails with the service's error.
    QCoro::Task<> revoke(QString messageId);
    // Failures are swallowed.
    QCoro::Task<> clear();
    void deleteLocal(const QString& messageId);
    void deleteLocalMany(const QSet<QString>& messageIds);
    // Makes sure a search hit is in the list, so the view can scroll to it.
    QCoro::Task<> ensureMessageLoaded(QString messageId, Message message);
    void onVisible();
    void onHidden();
    // Stops following the link; pending work ends after its answer.
    void dispose();

    // --- Called by the router ---
    // `me` is the signed-in user, as the router read it once for all chats.
    bool accepts(const Message& message, PayloadChatKind kind,
                 const std::optional<QString>& me) const;
    void onIncoming(const Message& message);
    // Whether a message with this identifier is held.
    bool holds(const QString& messageId) const;
    void onDelivered(const QString& messageId);
    void onRevoked(const QString& messageId);

private:
    // A picture or video to upload before its message is sent.
    struct MediaUpload {
        QByteArray bytes;
        QString fileName;
        QString mimeType;
    };

    std::optional<QString> me() const;
    // `added`, when given, is the only identifier the list may have gained.
    void publish(QList<Message> messages, bool sort = true, const QString* added = nullptr);
    // The identifiers held, built again after a change it did not follow.
    const MessageIdFilter& heldIds() const;
    // Publishes a changed list; nothing when there is none.
    void publishChange(std::optional<QList<Message>> messages, bool sort = true);
    // Merges a page of the service, without what the user deleted. True
    // when it took the chat further: new messages, or deleted ones older
    // than any seen, to page back from.
    bool applyPage(const QList<Message>& page);
    // Where the next older page starts: the oldest stored message held, or
    // an older deleted one that a page brought.
    std::optional<QString> pagingCursor() const;
    void _confirmIncoming();
    void _onUploadProgress(const QString& clientMessageId, qint64 sent, qint64 total);
    void onConnectionState(bool connected);

    // A place among the background loads of all chats; none is needed (an
    // empty permit) while the chat is on screen, and a wait ends as soon as
    // it is shown: the chat the user looks at never queues behind others.
    QCoro::Task<AsyncSemaphore::Permit> backgroundTurn();
    QCoro::Task<> _load();
    QCoro::Task<> _prefetchOlder();
    QCoro::Task<> _reloadSilently();

    // Shows the local copy of a send, moves the conversation up, and
    // returns the copy.
    Message showOutgoing(MessageType type, const QString& content, const ReplyInfo& reply,
                         const std::optional<QByteArray>& localBytes, const QString& preview);
    // What a send carries besides its text and media.
    struct SendExtras {
        QString type = QStringLiteral("text");
        std::optional<QString> replyToId;
        std::optional<QJsonObject> replySnapshot;
    };
    QCoro::Task<> _post(QString content, std::optional<QString> senderId, QString clientMessageId,
                        std::optional<MediaUpload> media, SendExtras extras);
    // The one place a send's outcome lands: the copy becomes the stored
    // message, or is marked failed with the service's code and reason.
    void settleSend(const QString& clientMessageId, const std::optional<Message>& stored,
                    std::exception_ptr failure);

    // What a live message reads comes first, so that it touches few cache
    // lines of a chat that has been idle.
    const ChatKey _key;
    QPointer<ChatEventRouter> _router;
    bool _visible = false;
    bool _disposed = false;
    mutable bool _idsStale = true;
    mutable MessageIdFilter _ids;
    Deps _deps;
    const HistoryPager _pager;
    bool _prefetching = false;
    bool _reloading = false;
    bool _reloadAgain = false;
    bool _lastConnected = false;
    QList<Deferred<bool>> _waitingTurns;   // resolved when the chat is shown
    std::optional<Message> _deletedFloor;  // the oldest deleted message a page brought
    QSet<QString> _acknowledged;
    QList<QMetaObject::Connection> _subscriptions;
    Alive _alive;
};

}  // namespace talvek

/*
 * Keeps one chat's message list and its paging state in step with the service. The constructor
 * attaches to the router and the link and starts the first page, after which older pages are
 * fetched in the background; scrolling, reconnects, live events and sends change the same list
 * later. Changed lists go through publish(), which also looks after the identifier filter and
 * early receipts. Deletions are remembered, and pages and incoming events are screened against
 * them. Coroutines copy what they need before waiting and test the alive token, and often
 * _disposed, before they touch the controller again.
 */
#include "features/chat/chat_controller.h"

#include <algorithm>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "data/api/message_api.h"
#include "features/chat/chat_event_router.h"
#include "features/chat/message_list.h"

namespace talvek {

namespace {

// Takes a place at the gate for a waiting turn, unless the turn has already
// been granted otherwise (then the place passes straight on).
QCoro::Task<> takePlace(std::shared_ptr<AsyncSemaphore> gate, Deferred<bool> turn,
                        std::shared_ptr<AsyncSemaphore::Permit> place) {
    // The wait in the gate's queue may end long after onVisible() has granted the turn; the permit
    // is then dropped at the end of this function.
    AsyncSemaphore::Permit permit = co_await gate->acquire();
    if (turn.isReady()) co_return;
    *place = std::move(permit);
    // The permit is stored before the turn is resolved, because backgroundTurn() moves it out of
    // *place when it resumes.
    turn.resolve(true);
}

// What a swallowed failure was, for the debug log.
QString describe(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

// _pager is built from _deps and _key, so the class must declare it after both. The first load is
// started last, when the router and the link are already connected.
ChatController::ChatController(ChatKey key, Deps deps, QObject* parent)
    : StateController<ChatState>(ChatState{}),
      // Shared with the messages' identifiers, so comparing them reads no text.
      _key{key.isGroup, sharedText(key.targetId)},
      _deps(std::move(deps)),
      _pager(_deps.api, _key, _deps.currentUserId) {
    setParent(parent);
    if (!_deps.clock) _deps.clock = &Clock::system();
    _router = _deps.router;
    if (_router) _router->attach(this);
    if (MessageLink* link = _deps.link.get()) {
        _subscriptions.append(connect(link, &MessageLink::connectionState, this,
                                      [this](bool connected) { onConnectionState(connected); }));
        _subscriptions.append(connect(link, &MessageLink::resyncSignal, this,
                                      [this] { detach(_reloadSilently(), lcChat); }));
    }
    detach(_load(), lcChat);
}

ChatController::~ChatController() {
    dispose();
}

// The object may live on after this, so event handlers and paging loops test _disposed to stop.
// The destructor calls it again, hence the guard.
void ChatController::dispose() {
    if (_disposed) return;
    _disposed = true;
    for (const auto& c : std::as_const(_subscriptions)) disconnect(c);
    _subscriptions.clear();
    if (_router) _router->detach(this);
}

std::optional<QString> ChatController::me() const {
    return _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
}

bool ChatController::accepts(const Message& message, PayloadChatKind kind,
                             const std::optional<QString>& me) const {
    return messageBelongsToChat(message, kind, _key.isGroup, _key.targetId, me);
}

const MessageIdFilter& ChatController::heldIds() const {
    if (_idsStale) {
        _ids.rebuild(state().messages);
        _idsStale = false;
    }
    return _ids;
}

// A no from the filter is final and skips the list; a yes may be wrong, or concern an id that has
// since been replaced, so the list decides.
bool ChatController::holds(const QString& messageId) const {
    if (!heldIds().mayHold(messageId)) return false;
    const QList<Message>& list = state().messages;
    // From the newest: receipts are mostly about recent messages.
    return std::any_of(list.crbegin(), list.crend(),
                       [&messageId](const Message& m) { return m.id == messageId; });
}

bool ChatController::canRevoke(const Message& message) const {
    const std::optional<QString> user = me();
    if (!user || user->isEmpty() || *user != message.senderId || !message.hasCreatedAt()) {
        return false;
    }
    // A copy still sending, or whose send failed, is not on the service:
    // there is nothing to withdraw, only to delete.
    if (message.sendStatus != SendStatus::sent || !isStoredMessageId(message.id)) return false;
    // Whole seconds count (120.9 s is still 120); a time ahead of the clock
    // counts as just sent.
    const qint64 ageMs = _deps.clock->nowMs() - message.createdAtMs;
    return ageMs / 1000 <= kRevokeWindowSeconds;
}

// The way a changed list becomes the state. `added` names the one id the list gained, which lets
// the filter be extended in place; a caller that changed more, or cannot tell, passes nothing and
// the filter is rebuilt at the next question.
void ChatController::publish(QList<Message> messages, bool sort, const QString* added) {
    if (sort) sortByTime(messages);
    // A receipt may have overtaken the message it is about.
    if (_router && _router->hasEarlyReceipts()) {
        for (Message& m : messages) {
            if (m.isMine && !m.isRead && isStoredMessageId(m.id) &&
                _router->consumeEarlyReceipt(m.id)) {
                m.isRead = true;
            }
        }
    }
    if (added && !_idsStale) {
        _ids.add(*added);
    } else {
        _idsStale = true;
    }
    setState(state().copyWith({.messages = std::move(messages)}));
}

void ChatController::publishChange(std::optional<QList<Message>> messages, bool sort) {
    if (messages) publish(std::move(*messages), sort);
}

// Merges a fetched page without the deleted messages and tells whether paging got further.
// loadOlder() and _prefetchOlder() stop on false: a full page that neither adds a message nor
// moves the floor would leave pagingCursor() where it was, and the same page would be asked for
// again.
bool ChatController::applyPage(const QList<Message>& page) {
    const qsizetype before = state().messages.size();
    const DeletedMessages& deleted = _deps.deleted;
    bool floorMoved = false;
    if (std::none_of(page.begin(), page.end(),
                     [&deleted](const Message& m) { return deleted.covers(m); })) {
        publish(mergePage(state().messages, page));
    } else {
        QList<Message> kept;
        kept.reserve(page.size());
        for (const Message& m : page) {
            if (!deleted.covers(m)) {
                kept.append(m);
            } else if (isStoredMessageId(m.id) &&
                       (!_deletedFloor || m.createdAtMs < _deletedFloor->createdAtMs)) {
                // Remembers the oldest deleted message seen. If a page of deleted messages were
                // simply dropped, the cursor would not move past them and older messages would
                // stay out of reach.
                _deletedFloor = m;
                floorMoved = true;
            }
        }
        publish(mergePage(state().messages, kept));
    }
    // Read the identifiers now, while the messages are in the cache, not
    // when the first live message or receipt comes.
    heldIds();
    return state().messages.size() > before || floorMoved;
}

// Gives the oldest stored id known, held or deleted; a copy not yet stored has no id the service
// could page from. With the oldest held message at 5000 and the floor at 3000 the floor's id is
// used; with the floor at 7000 the held one is. This relies on the list running from oldest to
// newest.
std::optional<QString> ChatController::pagingCursor() const {
    const QList<Message>& list = state().messages;
    const auto held = std::find_if(list.begin(), list.end(),
                                   [](const Message& m) { return isStoredMessageId(m.id); });
    if (_deletedFloor && (held == list.end() || _deletedFloor->createdAtMs < held->createdAtMs)) {
        return _deletedFloor->id;
    }
    if (held == list.end()) return std::nullopt;
    return held->id;
}

// ---- Loading ----------------------------------------------------------------

QCoro::Task<AsyncSemaphore::Permit> ChatController::backgroundTurn() {
    // A visible chat, or one without a gate, goes ahead with an empty permit. A hidden one waits
    // until takePlace() gets a place or onVisible() resolves the turn, in which case the permit
    // returned is empty as well.
    auto gate = _deps.backgroundLoads;
    if (!gate || _visible) co_return AsyncSemaphore::Permit{};
    Deferred<bool> turn;
    auto place = std::make_shared<AsyncSemaphore::Permit>();
    _waitingTurns.removeIf([](const Deferred<bool>& t) { return t.isReady(); });
    _waitingTurns.append(turn);
    detach(takePlace(gate, turn, place), lcChat);
    co_await turn;
    co_return std::move(*place);
}

// Loads the first page. A failure ends the loading state and leaves hasMore as it was; no older
// pages are fetched then, and a later reload can fill the list.
QCoro::Task<> ChatController::_load() {
    auto alive = _alive.token();
    const HistoryPager pager = _pager;
    std::optional<QList<Message>> page;
    try {
        // The permit lives until the end of the try block, so the place is held during the request
        // and given back before the page is applied.
        AsyncSemaphore::Permit permit = co_await backgroundTurn();
        if (!alive) co_return;
        page = co_await pager.newest(kPageSize);
    } catch (const std::exception& e) {
        qCDebug(lcChat) << "first page failed:" << describe(e);
    }
    if (!alive) co_return;
    if (!page) {
        setState(state().copyWith({.loading = false}));
        co_return;
    }
    applyPage(*page);
    setState(state().copyWith({.loading = false, .hasMore = page->size() >= kPageSize}));
    if (_visible) _confirmIncoming();
    detach(_prefetchOlder(), lcChat);
}

// Walks back page by page until the history ends, the cap is reached or a request fails. After the
// cap or a failure hasMore stays true, so loadOlder() can go on from there once _prefetching is
// reset.
QCoro::Task<> ChatController::_prefetchOlder() {
    if (_prefetching) co_return;
    _prefetching = true;
    auto alive = _alive.token();
    const HistoryPager pager = _pager;
    Clock* clock = _deps.clock;
    try {
        for (;;) {
            if (_disposed || !state().hasMore || state().messages.size() >= kPrefetchCap) break;
            if (!pagingCursor()) break;
            co_await clock->sleep(kPrefetchSpacingMs);
            if (!alive) co_return;
            if (_disposed || !state().hasMore || state().messages.size() >= kPrefetchCap) break;
            AsyncSemaphore::Permit permit = co_await backgroundTurn();
            if (!alive) co_return;
            if (_disposed) break;
            const std::optional<QString> lastId = pagingCursor();
            if (!lastId) break;
            const QList<Message> page = co_await pager.before(*lastId, kPageSize);
            permit.release();
            if (!alive) co_return;
            if (_disposed) break;
            if (page.isEmpty()) {
                setState(state().copyWith({.hasMore = false}));
                break;
            }
            // A short page is the start of the history, and one that brought nothing new would
            // come back unchanged, so both end the paging.
            if (applyPage(page) && page.size() >= kPageSize) continue;
            setState(state().copyWith({.hasMore = false}));
            break;
        }
    } catch (const std::exception& e) {
        if (!alive) co_return;
        qCDebug(lcChat) << "automatic page failed:" << describe(e);
    }
    _prefetching = false;
}

QCoro::Task<> ChatController::loadOlder() {
    const ChatState& s = state();
    if (s.loadingMore || !s.hasMore || s.loading || _prefetching) co_return;
    const std::optional<QString> lastId = pagingCursor();
    if (!lastId) co_return;
    auto alive = _alive.token();
    const HistoryPager pager = _pager;
    setState(state().copyWith({.loadingMore = true}));
    std::optional<QList<Message>> page;
    try {
        page = co_await pager.before(*lastId, kPageSize);
    } catch (const std::exception& e) {
        qCDebug(lcChat) << "older page failed:" << describe(e);
    }
    if (!alive) co_return;
    if (!page) {
        setState(state().copyWith({.loadingMore = false}));
        co_return;
    }
    if (page->isEmpty()) {
        setState(state().copyWith({.loadingMore = false, .hasMore = false}));
        co_return;
    }
    const bool more = applyPage(*page) && page->size() >= kPageSize;
    setState(state().copyWith({.loadingMore = false, .hasMore = more}));
}

// Acts on the change from offline to online, so a repeated "connected" causes no reload.
void ChatController::onConnectionState(bool connected) {
    if (connected && !_lastConnected) detach(_reloadSilently(), lcChat);
    _lastConnected = connected;
}

// Brings a visible chat up to date after a gap: the newest page first, then older ones until a
// message held before turns up. Requests made during a round are folded into one further round, so
// three of them still give one. A hidden chat skips this and catches up in onVisible().
QCoro::Task<> ChatController::_reloadSilently() {
    if (!_visible || _disposed) co_return;
    if (_reloading) {
        // One more round after the running one, so nothing asked for is skipped.
        _reloadAgain = true;
        co_return;
    }
    _reloading = true;
    auto alive = _alive.token();
    const HistoryPager pager = _pager;
    do {
        _reloadAgain = false;
        try {
            // What the chat held before: the fresh page must reach it, or the
            // messages in between would never be shown.
            QSet<QString> held;
            // Collected before the first applyPage(), which merges the fresh messages into the
            // state; read afterwards, the set would contain them and the gap would look closed.
            for (const Message& m : state().messages) {
                if (isStoredMessageId(m.id)) held.insert(m.id);
            }
            const int firstPageSize = 30;
            QList<Message> page = co_await pager.newest(firstPageSize);
            if (!alive) co_return;
            if (_disposed) break;
            applyPage(page);
            auto reachesHeld = [&held](const QList<Message>& p) {
                return std::any_of(p.begin(), p.end(),
                                   [&held](const Message& m) { return held.contains(m.id); });
            };
            // With nothing held there is no gap to close. Otherwise a full first page of 30
            // unknown messages means that more may lie in between, and the loop goes on.
            bool reached = held.isEmpty() || reachesHeld(page);
            bool full = page.size() >= firstPageSize;
            QSet<QString> fetched;
            for (const Message& m : page) fetched.insert(m.id);
            // The cursor comes from the fetched page. pagingCursor() would give the oldest message
            // known, which lies on the far side of the gap.
            std::optional<QString> lastId = earliestStoredId(page);
            while (!reached && full && lastId && fetched.size() < kCatchUpLimit) {
                page = co_await pager.before(*lastId, kPageSize);
                if (!alive) co_return;
                if (_disposed) break;
                applyPage(page);
                for (const Message& m : page) fetched.insert(m.id);
                // An empty page counts as reached: nothing older exists, so the held messages need
                // not be dropped.
                reached = page.isEmpty() || reachesHeld(page);
                full = page.size() >= kPageSize;
                lastId = earliestStoredId(page);
            }
            if (!reached && full && !_disposed) {
                // Too far behind to close the hole: keep only the fresh end,
                // and let scrolling page back from there.
                QList<Message> kept;
                for (const Message& m : state().messages) {
                    // Drops the stored messages held before that were not fetched again. Copies
                    // still being sent and messages that arrived meanwhile are not in `held`, so
                    // they stay.
                    if (!held.contains(m.id) || fetched.contains(m.id)) kept.append(m);
                }
                publish(std::move(kept), false);
                setState(state().copyWith({.hasMore = true}));
            }
            if (_visible && !_disposed) _confirmIncoming();
        } catch (const std::exception& e) {
            if (!alive) co_return;
            qCDebug(lcChat) << "quiet reload failed:" << describe(e);
        }
    } while (_reloadAgain && _visible && !_disposed);
    _reloading = false;
}

// Confirms each received message once: the id is recorded first, and later calls from a load, a
// reload or onVisible() pass over it.
void ChatController::_confirmIncoming() {
    if (!_deps.link) return;
    for (const Message& m : state().messages) {
        if (m.isMine || !isStoredMessageId(m.id) || _acknowledged.contains(m.id)) continue;
        _acknowledged.insert(m.id);
        _deps.link->markReceived(m.id);
    }
}

// ---- Real-time events ---------------------------------------------------------

void ChatController::onIncoming(const Message& message) {
    if (_disposed || _deps.deleted.covers(message)) return;
    // A new message (the usual case) is placed without reading every held one.
    const bool mayBeHeld = heldIds().mayHold(message.id);
    publish(upsertMessage(takeMember(&ChatState::messages), message, mayBeHeld), false,
            &message.id);
    // In a hidden chat nothing is confirmed yet; onVisible() does it through _confirmIncoming().
    if (_visible && !message.isMine && isStoredMessageId(message.id) &&
        !_acknowledged.contains(message.id)) {
        _acknowledged.insert(message.id);
        if (_deps.link) _deps.link->markReceived(message.id);
    }
}

void ChatController::onDelivered(const QString& messageId) {
    if (_disposed || !holds(messageId)) return;
    publishChange(markDelivered(state().messages, messageId), false);
}

void ChatController::onRevoked(const QString& messageId) {
    if (_disposed || !holds(messageId)) return;
    std::optional<QList<Message>> changed = markRevoked(state().messages, messageId);
    if (!changed) return;
    publish(std::move(*changed), false);
    // The list previews the newest message: when that one went, so does its
    // text there, on the sender's side as on the receiver's.
    const Message& newest = state().messages.last();
    if (newest.id == messageId && _deps.showRevoked) {
        _deps.showRevoked(newest, _key.isGroup, _key.targetId);
    }
}

// ---- Sending --------------------------------------------------------------------

Message ChatController::showOutgoing(MessageType type, const QString& content,
                                     const ReplyInfo& reply,
                                     const std::optional<QByteArray>& localBytes,
                                     const QString& preview) {
    // Puts a local copy in the list before anything is sent, and hands the preview to bumpOnSend
    // with the same time. The copy's client id is what _post() later uses to settle it or mark it
    // failed.
    OutgoingMessage outgoing;
    outgoing.chat = _key;
    outgoing.clientMessageId = newClientMessageId(*_deps.clock);
    outgoing.senderId = me();
    outgoing.type = type;
    outgoing.content = content;
    outgoing.createdAt = localDateTime(_deps.clock->nowMs());
    outgoing.reply = reply;
    outgoing.localBytes = localBytes;
    Message copy = optimisticCopy(outgoing);
    publish(upsertMessage(takeMember(&ChatState::messages), copy), false);
    if (_deps.bumpOnSend)
        _deps.bumpOnSend(preview, _key.isGroup, _key.targetId, outgoing.createdAt);
    return copy;
}

void ChatController::send(const QString& text, const ReplyInfo& reply) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    // Read now and passed along, so the message goes out under the user who wrote it even if the
    // session changes during the request.
    const std::optional<QString> user = me();
    const Message copy = showOutgoing(MessageType::text, trimmed, reply, std::nullopt, trimmed);
    SendExtras extras;
    extras.replyToId = reply.replyToId;
    extras.replySnapshot = replySnapshot(reply);
    detach(_post(trimmed, user, copy.clientMessageId(), std::nullopt, extras), lcChat);
}

void ChatController::sendMedia(const QByteArray& bytes, const QString& fileName, bool isVideo,
                               const QString& mimeType) {
    const std::optional<QString> user = me();
    const Message copy = showOutgoing(
        isVideo ? MessageType::video : MessageType::image, isVideo ? fileName : QString(), {},
        isVideo ? std::nullopt : std::optional<QByteArray>(bytes),
        isVideo ? QStringLiteral("[视频]") : QStringLiteral("[图片]"));
    SendExtras extras;
    extras.type = isVideo ? QStringLiteral("video") : QStringLiteral("image");
    detach(_post(copy.content, user, copy.clientMessageId(), MediaUpload{bytes, fileName, mimeType},
                 extras),
           lcChat);
}

// Uploads first when there is media, as the message needs the resulting URL. Its arguments are by
// value because it can run on after send() or sendMedia() has returned.
QCoro::Task<> ChatController::_post(QString content, std::optional<QString> senderId,
                                    QString clientMessageId, std::optional<MediaUpload> media,
                                    SendExtras extras) {
    auto alive = _alive.token();
    MessageApi::SendOptions options;
    options.type = std::move(extras.type);
    options.clientMessageId = clientMessageId;
    options.replyToId = std::move(extras.replyToId);
    options.replySnapshot = std::move(extras.replySnapshot);
    auto api = _deps.api;
    const ChatKey key = _key;
    std::optional<Message> stored;
    std::exception_ptr failure;
    try {
        if (media) {
            // The upload may call this when the controller is gone, so `alive` is tested before
            // `this` is used.
            UploadProgress progress = [this, alive, clientMessageId](qint64 sent, qint64 total) {
                if (alive) _onUploadProgress(clientMessageId, sent, total);
            };
            const QString url =
                co_await api->upload(media->bytes, media->fileName, media->mimeType, progress);
            if (!alive) co_return;
            options.mediaUrl = url;
        }
        stored = co_await api->send(content, senderId, key.isGroup, key.targetId, options);
    } catch (...) {
        // Whatever went wrong, the copy is marked failed with what is known.
        failure = std::current_exception();
    }
    if (!alive) co_return;
    settleSend(clientMessageId, stored, failure);
}

void ChatController::settleSend(const QString& clientMessageId,
                                const std::optional<Message>& stored, std::exception_ptr failure) {
    if (failure) {
        const auto [code, reason] = sendFailureInfo(failure);
        publishChange(failCopy(state().messages, clientMessageId, code, reason), false);
    } else if (stored && _deps.deleted.covers(*stored)) {
        // Deleted while it was being sent: it stays deleted under its
        // stored identifier too.
        _deps.deleted.add({stored->id});
    } else {
        publishChange(settleCopy(state().messages, clientMessageId, stored));
    }
}

void ChatController::_onUploadProgress(const QString& clientMessageId, qint64 sent, qint64 total) {
    if (total <= 0) return;
    // 30 of 120 bytes gives 0.25, and a count beyond the total is held at 1. A total of zero or
    // less has been turned away above, so there is no division by zero.
    const double p = std::clamp(double(sent) / double(total), 0.0, 1.0);
    publishChange(withUploadProgress(state().messages, clientMessageId, p), false);
}

// ---- Other operations -----------------------------------------------------------

QCoro::Task<> ChatController::revoke(QString messageId) {
    auto alive = _alive.token();
    auto api = _deps.api;
    // A failure goes through to the caller and leaves the list as it was; clear() below logs its
    // own instead.
    co_await api->revoke(messageId);
    if (!alive) co_return;
    onRevoked(messageId);
}

QCoro::Task<> ChatController::clear() {
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    bool cleared = false;
    try {
        co_await api->clear(key.targetId, key.isGroup);
        cleared = true;
    } catch (const std::exception& e) {
        qCDebug(lcChat) << "clearing the chat failed:" << describe(e);
    }
    if (!alive || !cleared) co_return;
    // The service returns none of what was deleted here again.
    _deps.deleted.forgetAll();
    publish({}, false);
}

void ChatController::deleteLocal(const QString& messageId) {
    deleteLocalMany(QSet<QString>{messageId});
}

void ChatController::deleteLocalMany(const QSet<QString>& messageIds) {
    QList<Message> list = state().messages;
    QList<QString> removed;
    list.removeIf([&messageIds, &removed](const Message& m) {
        if (!messageIds.contains(m.id)) return false;
        removed.append(m.id);
        return true;
    });
    // Ids not in the list are ignored. Getting past this line also proves that the list in the
    // state is not empty, which last() below needs.
    if (removed.isEmpty()) return;
    // Remembered, so that no later page or event brings them back.
    _deps.deleted.add(removed);
    // Read before publish() replaces the list. For a, b, c with b and c deleted, newestId is c and
    // showAfterDeletion gets c together with a; with nothing left it gets no message.
    const QString newestId = state().messages.last().id;
    publish(std::move(list), false);
    // The list previews the newest message: when that one went, the list
    // shows the one before it.
    if (messageIds.contains(newestId) && _deps.showAfterDeletion) {
        const QList<Message>& left = state().messages;
        _deps.showAfterDeletion(newestId,
                                left.isEmpty() ? std::nullopt : std::optional<Message>(left.last()),
                                _key.isGroup, _key.targetId);
    }
}

// Makes a message available to jump to: first by inserting the copy given, and if that does not
// bring it, by fetching up to kJumpPageLimit pages. A failure is logged and not raised, so the
// caller cannot take the message's presence for granted.
QCoro::Task<> ChatController::ensureMessageLoaded(QString messageId, Message message) {
    // messageId lives in the coroutine's frame, so the reference holds across waits; `this` may
    // not, so after a wait the alive test has to come before a call.
    auto contains = [this, &messageId] {
        const QList<Message>& list = state().messages;
        return std::any_of(list.begin(), list.end(),
                           [&messageId](const Message& m) { return m.id == messageId; });
    };
    if (contains()) co_return;
    // A deleted message stays deleted, also for a jump to it.
    if (_deps.deleted.contains(messageId) || _deps.deleted.covers(message)) co_return;
    if (!message.id.isEmpty())
        publish(upsertMessage(takeMember(&ChatState::messages), message), false);
    if (contains()) co_return;
    auto alive = _alive.token();
    const HistoryPager pager = _pager;
    try {
        std::optional<QString> lastId = pagingCursor();
        for (int i = 0; i < kJumpPageLimit; ++i) {
            // (Not a conditional inside co_await: GCC 12 evaluates both arms there.)
            QList<Message> page;
            if (lastId) {
                page = co_await pager.before(*lastId, kPageSize);
            } else {
                page = co_await pager.newest(kPageSize);
            }
            if (!alive) co_return;
            if (page.isEmpty()) break;
            applyPage(page);
            if (contains()) break;
            lastId = pagingCursor();
            if (page.size() < kPageSize || !lastId) break;
        }
    } catch (const std::exception& e) {
        if (!alive) co_return;
        qCDebug(lcChat) << "paging to a found message failed:" << describe(e);
    }
}

// _visible is set first, because _reloadSilently() does nothing in a hidden chat. While the first
// load still runs no reload is started: _load() fetches the newest page itself and confirms it.
void ChatController::onVisible() {
    const bool wasHidden = !_visible;
    _visible = true;
    _confirmIncoming();
    if (wasHidden && !state().loading) detach(_reloadSilently(), lcChat);
    // Loads of this chat that wait for their turn behind other chats go now.
    for (Deferred<bool>& turn : std::exchange(_waitingTurns, {})) turn.resolve(false);
}

void ChatController::onHidden() {
    // Requests under way carry on; a reload starts no further round, and later background loads
    // wait at the gate if there is one.
    _visible = false;
}

}  // namespace talvek

#include "features/chat/chat_controller.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include <QRegularExpression>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "core/utils/json_readers.h"
#include "data/api/message_api.h"
#include "features/chat/chat_event_router.h"

namespace talvek {

namespace {

qint64 sortKey(const Message& m) {
    return m.createdAt ? m.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Between messages of the same millisecond: stored ones by the service's
// (numeric) identifier, which follows the order of sending, then local copies
// in the order they were made.
bool sameTimeBefore(const Message& a, const Message& b) {
    const bool tempA = isTemporaryMessageId(a.id), tempB = isTemporaryMessageId(b.id);
    if (tempA != tempB) return tempB;
    bool numA = false, numB = false;
    const qint64 na = a.id.toLongLong(&numA), nb = b.id.toLongLong(&numB);
    if (numA != numB) return numA;
    if (numA) return na < nb;
    return a.id < b.id;
}

// Oldest first. Keys are read once per message, not once per comparison.
void sortByTime(QList<Message>& list) {
    const qsizetype n = list.size();
    std::vector<qint64> keys(static_cast<std::size_t>(n), 0);
    bool sorted = true;
    for (qsizetype i = 0; i < n; ++i) {
        keys[std::size_t(i)] = sortKey(list[i]);
        if (i > 0 && sorted) {
            const qint64 a = keys[std::size_t(i - 1)], b = keys[std::size_t(i)];
            sorted = a < b || (a == b && !sameTimeBefore(list[i], list[i - 1]));
        }
    }
    if (sorted) return;
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const qint64 ka = keys[std::size_t(a)], kb = keys[std::size_t(b)];
        if (ka != kb) return ka < kb;
        return sameTimeBefore(list[a], list[b]);
    });
    QList<Message> out;
    out.reserve(n);
    for (qsizetype i : order) out.append(std::move(list[i]));
    list = std::move(out);
}

bool isRealId(const QString& id) {
    return !id.isEmpty() && !isTemporaryMessageId(id);
}

// Takes a place at the gate for a waiting turn, unless the turn has already
// been granted otherwise (then the place passes straight on).
QCoro::Task<> takePlace(std::shared_ptr<AsyncSemaphore> gate, Deferred<bool> turn,
                        std::shared_ptr<AsyncSemaphore::Permit> place) {
    AsyncSemaphore::Permit permit = co_await gate->acquire();
    if (turn.isReady()) co_return;
    *place = std::move(permit);
    turn.resolve(true);
}

}  // namespace

bool messageBelongsToChat(const Message& m, PayloadChatKind kind, bool isGroup,
                          const QString& targetId, const std::optional<QString>& currentUserId) {
    if (isGroup) {
        // A group never sends, so only the address counts; a user whose
        // identifier equals the group's must not leak in.
        if (kind == PayloadChatKind::privateChat) return false;
        return m.receiverId && *m.receiverId == targetId;
    }
    if (kind == PayloadChatKind::groupChat) return false;
    const bool markedPrivate = kind == PayloadChatKind::privateChat;
    if (m.senderId == targetId) {
        // From the peer: to the signed-in user, not to a group the peer is in.
        return markedPrivate || !currentUserId || !m.receiverId || *m.receiverId == *currentUserId;
    }
    if (m.receiverId && *m.receiverId == targetId) {
        // To the peer: only the signed-in user's own messages (another device).
        return markedPrivate || !currentUserId || m.senderId == *currentUserId;
    }
    return false;
}

std::pair<std::optional<QString>, std::optional<QString>> sendFailureInfo(
    std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        std::optional<QString> code;
        if (e.data() && e.data()->isObject()) {
            const QJsonValue c = e.data()->toObject().value(QLatin1String("code"));
            if (!c.isNull() && !c.isUndefined()) {
                code = c.isString() ? c.toString() : asText(c);
            }
        }
        return {code, e.message()};
    } catch (...) {
        return {std::nullopt, std::nullopt};
    }
}

ChatController::ChatController(ChatKey key, Deps deps, QObject* parent)
    : StateController<ChatState>(ChatState{}), _key(std::move(key)), _deps(std::move(deps)) {
    setParent(parent);
    if (!_deps.clock) _deps.clock = &Clock::system();
    _router = _deps.router;
    if (_router) _router->attach(this);
    if (MessageLink* link = _deps.link.get()) {
        _subscriptions.append(connect(link, &MessageLink::connectionState, this,
                                      [this](bool connected) { onConnectionState(connected); }));
        _subscriptions.append(
            connect(link, &MessageLink::resyncSignal, this, [this] { detach(_reloadSilently()); }));
    }
    detach(_load());
}

ChatController::~ChatController() {
    dispose();
}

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

bool ChatController::accepts(const Message& message, PayloadChatKind kind) const {
    return messageBelongsToChat(message, kind, _key.isGroup, _key.targetId, me());
}

bool ChatController::holds(const QString& messageId) const {
    if (_idsStale) {
        _ids.clear();
        _ids.reserve(state().messages.size());
        for (const Message& m : state().messages) _ids.insert(m.id);
        _idsStale = false;
    }
    return _ids.contains(messageId);
}

void ChatController::publish(QList<Message> messages, bool sort) {
    if (sort) sortByTime(messages);
    // A receipt may have overtaken the message it is about.
    if (_router && _router->hasEarlyReceipts()) {
        for (Message& m : messages) {
            if (m.isMine && !m.isRead && isRealId(m.id) && _router->consumeEarlyReceipt(m.id)) {
                m.isRead = true;
            }
        }
    }
    _idsStale = true;
    setState(state().copyWith({.messages = std::move(messages)}));
}

std::optional<QString> ChatController::oldestRealId() const {
    for (const Message& m : state().messages) {
        if (isRealId(m.id)) return m.id;
    }
    return std::nullopt;
}

// ---- Merging --------------------------------------------------------------

void ChatController::_applyServerBatch(const QList<Message>& batch) {
    const QList<Message>& current = state().messages;
    QList<std::optional<Message>> entries;
    entries.reserve(current.size() + batch.size());
    QHash<QString, qsizetype> index;
    index.reserve(current.size() + batch.size());
    for (const Message& m : current) {
        if (auto it = index.constFind(m.id); it != index.cend()) {
            entries[*it] = m;
        } else {
            index.insert(m.id, entries.size());
            entries.append(m);
        }
    }
    QSet<QString> batchClientIds;
    for (const Message& m : batch) {
        if (m.clientMessageId && !m.clientMessageId->isEmpty()) {
            batchClientIds.insert(*m.clientMessageId);
        }
    }
    if (!batchClientIds.isEmpty()) {
        // The stored message supersedes its optimistic copy.
        for (auto it = index.begin(); it != index.end();) {
            std::optional<Message>& slot = entries[it.value()];
            if (isTemporaryMessageId(slot->id) && slot->clientMessageId &&
                batchClientIds.contains(*slot->clientMessageId)) {
                slot.reset();
                it = index.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Message& m : batch) {
        if (auto it = index.constFind(m.id); it != index.cend()) {
            std::optional<Message>& slot = entries[*it];
            const bool read = m.isRead || slot->isRead;  // a receipt seen here is never lost
            slot = m;
            slot->isRead = read;
        } else {
            index.insert(m.id, entries.size());
            entries.append(m);
        }
    }
    QList<Message> merged;
    merged.reserve(index.size());
    for (auto& slot : entries) {
        if (slot) merged.append(std::move(*slot));
    }
    publish(std::move(merged));
}

void ChatController::_upsert(const Message& message) {
    QList<Message> list = state().messages;
    qsizetype found = -1;
    if (message.clientMessageId && !message.clientMessageId->isEmpty()) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].clientMessageId == message.clientMessageId) {
                found = i;
                break;
            }
        }
    }
    if (found < 0 && !isTemporaryMessageId(message.id)) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].id == message.id) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0) {
        const bool read = message.isRead || list[found].isRead;
        list[found] = message;
        list[found].isRead = read;
    } else {
        list.append(message);
    }
    publish(std::move(list));
}

void ChatController::_replaceTemp(const QString& clientMessageId,
                                  const std::optional<Message>& stored) {
    QList<Message> list = state().messages;
    qsizetype found = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].clientMessageId && *list[i].clientMessageId == clientMessageId) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        if (stored) _upsert(*stored);
        return;
    }
    if (!stored) {
        list[found] = list[found].copyWith({.sendStatus = SendStatus::sent});
    } else {
        const Message& held = list[found];
        Message next = *stored;
        if (held.replyContent && !next.replyContent) {
            next.replyToId = held.replyToId;
            next.replySenderName = held.replySenderName;
            next.replyContent = held.replyContent;
        }
        // The echo may already have been read by the peer.
        next.isRead = next.isRead || held.isRead;
        list[found] = std::move(next);
    }
    publish(std::move(list));
}

void ChatController::_markFailed(const QString& clientMessageId,
                                 const std::optional<QString>& failCode,
                                 const std::optional<QString>& failReason) {
    QList<Message> list = state().messages;
    bool changed = false;
    for (Message& m : list) {
        // Only a copy still waiting for its answer fails: when the echo of
        // the same send is already here, the service has stored it.
        if (m.clientMessageId && *m.clientMessageId == clientMessageId &&
            isTemporaryMessageId(m.id)) {
            m = m.copyWith(
                {.sendStatus = SendStatus::failed, .failReason = failReason, .failCode = failCode});
            changed = true;
        }
    }
    if (changed) publish(std::move(list), false);
}

// ---- Loading ----------------------------------------------------------------

QCoro::Task<AsyncSemaphore::Permit> ChatController::backgroundTurn() {
    auto gate = _deps.backgroundLoads;
    if (!gate || _visible) co_return AsyncSemaphore::Permit{};
    Deferred<bool> turn;
    auto place = std::make_shared<AsyncSemaphore::Permit>();
    _waitingTurns.removeIf([](const Deferred<bool>& t) { return t.isReady(); });
    _waitingTurns.append(turn);
    detach(takePlace(gate, turn, place));
    co_await turn;
    co_return std::move(*place);
}

QCoro::Task<> ChatController::_load() {
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    std::optional<QList<Message>> page;
    try {
        AsyncSemaphore::Permit permit = co_await backgroundTurn();
        if (!alive) co_return;
        const std::optional<QString> user = me();
        page = co_await api->history(key.targetId, user, key.isGroup, std::nullopt, kPageSize);
    } catch (...) {
    }
    if (!alive) co_return;
    if (!page) {
        setState(state().copyWith({.loading = false}));
        co_return;
    }
    _applyServerBatch(*page);
    setState(state().copyWith({.loading = false, .hasMore = page->size() >= kPageSize}));
    if (_visible) _confirmIncoming();
    detach(_prefetchOlder());
}

QCoro::Task<> ChatController::_prefetchOlder() {
    if (_prefetching) co_return;
    _prefetching = true;
    auto alive = _alive.token();
    auto api = _deps.api;
    Clock* clock = _deps.clock;
    const ChatKey key = _key;
    try {
        for (;;) {
            if (_disposed || !state().hasMore || state().messages.size() >= kPrefetchCap) break;
            if (!oldestRealId()) break;
            co_await clock->sleep(kPrefetchSpacingMs);
            if (!alive) co_return;
            if (_disposed || !state().hasMore || state().messages.size() >= kPrefetchCap) break;
            AsyncSemaphore::Permit permit = co_await backgroundTurn();
            if (!alive) co_return;
            if (_disposed) break;
            const std::optional<QString> lastId = oldestRealId();
            if (!lastId) break;
            const std::optional<QString> user = me();
            const QList<Message> page =
                co_await api->history(key.targetId, user, key.isGroup, lastId, kPageSize);
            permit.release();
            if (!alive) co_return;
            if (_disposed) break;
            if (page.isEmpty()) {
                setState(state().copyWith({.hasMore = false}));
                break;
            }
            const qsizetype before = state().messages.size();
            _applyServerBatch(page);
            if (state().messages.size() > before && page.size() >= kPageSize) continue;
            setState(state().copyWith({.hasMore = false}));
            break;
        }
    } catch (...) {
        if (!alive) co_return;
    }
    _prefetching = false;
}

QCoro::Task<> ChatController::loadOlder() {
    const ChatState& s = state();
    if (s.loadingMore || !s.hasMore || s.loading || _prefetching) co_return;
    const std::optional<QString> lastId = oldestRealId();
    if (!lastId) co_return;
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    const std::optional<QString> user = me();
    setState(state().copyWith({.loadingMore = true}));
    std::optional<QList<Message>> page;
    try {
        page = co_await api->history(key.targetId, user, key.isGroup, lastId, kPageSize);
    } catch (...) {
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
    const qsizetype before = state().messages.size();
    _applyServerBatch(*page);
    const bool more = state().messages.size() > before && page->size() >= kPageSize;
    setState(state().copyWith({.loadingMore = false, .hasMore = more}));
}

void ChatController::onConnectionState(bool connected) {
    if (connected && !_lastConnected) detach(_reloadSilently());
    _lastConnected = connected;
}

QCoro::Task<> ChatController::_reloadSilently() {
    if (!_visible || _disposed) co_return;
    if (_reloading) {
        // One more round after the running one, so nothing asked for is skipped.
        _reloadAgain = true;
        co_return;
    }
    _reloading = true;
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    do {
        _reloadAgain = false;
        try {
            // What the chat held before: the fresh page must reach it, or the
            // messages in between would never be shown.
            QSet<QString> held;
            for (const Message& m : state().messages) {
                if (isRealId(m.id)) held.insert(m.id);
            }
            const std::optional<QString> user = me();
            QList<Message> page =
                co_await api->history(key.targetId, user, key.isGroup, std::nullopt, 30);
            if (!alive) co_return;
            if (_disposed) break;
            _applyServerBatch(page);
            const int firstPageSize = 30;
            auto reachesHeld = [&held](const QList<Message>& p) {
                return std::any_of(p.begin(), p.end(),
                                   [&held](const Message& m) { return held.contains(m.id); });
            };
            auto oldestOf = [](const QList<Message>& p) -> std::optional<QString> {
                std::optional<QString> id;
                qint64 t = std::numeric_limits<qint64>::max();
                for (const Message& m : p) {
                    if (isRealId(m.id) && (!id || sortKey(m) < t)) {
                        id = m.id;
                        t = sortKey(m);
                    }
                }
                return id;
            };
            bool reached = held.isEmpty() || reachesHeld(page);
            bool full = page.size() >= firstPageSize;
            QSet<QString> fetched;
            for (const Message& m : page) fetched.insert(m.id);
            std::optional<QString> lastId = oldestOf(page);
            while (!reached && full && lastId && fetched.size() < kCatchUpLimit) {
                const std::optional<QString> pageUser = me();
                page =
                    co_await api->history(key.targetId, pageUser, key.isGroup, lastId, kPageSize);
                if (!alive) co_return;
                if (_disposed) break;
                _applyServerBatch(page);
                for (const Message& m : page) fetched.insert(m.id);
                reached = page.isEmpty() || reachesHeld(page);
                full = page.size() >= kPageSize;
                lastId = oldestOf(page);
            }
            if (!reached && full && !_disposed) {
                // Too far behind to close the hole: keep only the fresh end,
                // and let scrolling page back from there.
                QList<Message> kept;
                for (const Message& m : state().messages) {
                    if (!held.contains(m.id) || fetched.contains(m.id)) kept.append(m);
                }
                publish(std::move(kept), false);
                setState(state().copyWith({.hasMore = true}));
            }
            if (_visible && !_disposed) _confirmIncoming();
        } catch (...) {
            if (!alive) co_return;
        }
    } while (_reloadAgain && _visible && !_disposed);
    _reloading = false;
}

void ChatController::_confirmIncoming() {
    if (!_deps.link) return;
    for (const Message& m : state().messages) {
        if (m.isMine || !isRealId(m.id) || _acknowledged.contains(m.id)) continue;
        _acknowledged.insert(m.id);
        _deps.link->markReceived(m.id);
    }
}

// ---- Real-time events ---------------------------------------------------------

void ChatController::_onIncoming(const Message& message) {
    if (_disposed) return;
    _upsert(message);
    if (_visible && !message.isMine && isRealId(message.id) &&
        !_acknowledged.contains(message.id)) {
        _acknowledged.insert(message.id);
        if (_deps.link) _deps.link->markReceived(message.id);
    }
}

void ChatController::_onDelivered(const QString& messageId) {
    if (_disposed || !holds(messageId)) return;
    QList<Message> list = state().messages;
    bool changed = false;
    for (Message& m : list) {
        if (m.id == messageId && m.isMine && !m.isRead) {
            m.isRead = true;
            changed = true;
        }
    }
    if (changed) publish(std::move(list), false);
}

void ChatController::_markRevoked(const QString& messageId) {
    if (_disposed || !holds(messageId)) return;
    QList<Message> list = state().messages;
    bool changed = false;
    for (Message& m : list) {
        if (m.id == messageId && !m.isRevoked) {
            m = m.copyWith({.isRevoked = true});
            changed = true;
        }
    }
    if (changed) publish(std::move(list), false);
}

// ---- Sending --------------------------------------------------------------------

void ChatController::send(const QString& text, const ReplyInfo& reply) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    const std::optional<QString> user = me();
    const QString c = newClientMessageId(*_deps.clock);

    Message copy;
    copy.id = temporaryMessageId(c);
    copy.senderId = user.value_or(QStringLiteral("me"));
    copy.content = trimmed;
    copy.type = MessageType::text;
    copy.receiverId = _key.targetId;
    copy.createdAt = localDateTime(_deps.clock->nowMs());
    copy.isMine = true;
    copy.replyToId = reply.replyToId;
    copy.replySenderName = reply.replySenderName;
    copy.replyContent = reply.replyContent;
    copy.sendStatus = SendStatus::sending;
    copy.clientMessageId = c;
    _upsert(copy);
    if (_deps.bumpOnSend) _deps.bumpOnSend(trimmed, _key.isGroup, _key.targetId, *copy.createdAt);

    std::optional<QJsonObject> snapshot;
    if (reply.replyToId) {
        QJsonObject s;
        if (reply.replySenderId) {
            bool isNumber = false;
            const qint64 n = reply.replySenderId->toLongLong(&isNumber);
            static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
            if (isNumber && decimal.match(*reply.replySenderId).hasMatch()) {
                s.insert(QStringLiteral("senderId"), n);
            } else {
                s.insert(QStringLiteral("senderId"), *reply.replySenderId);
            }
        }
        if (reply.replySenderName) s.insert(QStringLiteral("senderName"), *reply.replySenderName);
        s.insert(QStringLiteral("content"), reply.replyContent.value_or(QString()));
        s.insert(
            QStringLiteral("messageType"),
            messageTypeToWire(messageTypeFromString(reply.replyMessageType.value_or(QString()))));
        snapshot = s;
    }
    detach(_post(trimmed, user, c, reply.replyToId, snapshot));
}

QCoro::Task<> ChatController::_post(QString text, std::optional<QString> senderId,
                                    QString clientMessageId, std::optional<QString> replyToId,
                                    std::optional<QJsonObject> snapshot) {
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    MessageApi::SendOptions options;
    options.clientMessageId = clientMessageId;
    options.replyToId = replyToId;
    options.replySnapshot = snapshot;
    std::optional<Message> stored;
    std::exception_ptr failure;
    try {
        stored = co_await api->send(text, senderId, key.isGroup, key.targetId, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        const auto [code, reason] = sendFailureInfo(failure);
        _markFailed(clientMessageId, code, reason);
    } else {
        _replaceTemp(clientMessageId, stored);
    }
}

void ChatController::sendMedia(const QByteArray& bytes, const QString& fileName, bool isVideo,
                               const QString& mimeType) {
    const std::optional<QString> user = me();
    const QString c = newClientMessageId(*_deps.clock);

    Message copy;
    copy.id = temporaryMessageId(c);
    copy.senderId = user.value_or(QStringLiteral("me"));
    copy.content = isVideo ? fileName : QString();
    copy.type = isVideo ? MessageType::video : MessageType::image;
    copy.receiverId = _key.targetId;
    copy.createdAt = localDateTime(_deps.clock->nowMs());
    copy.isMine = true;
    copy.sendStatus = SendStatus::sending;
    if (!isVideo) copy.localBytes = bytes;
    copy.uploadProgress = 0.0;
    copy.clientMessageId = c;
    _upsert(copy);
    if (_deps.bumpOnSend) {
        _deps.bumpOnSend(isVideo ? QStringLiteral("[视频]") : QStringLiteral("[图片]"),
                         _key.isGroup, _key.targetId, *copy.createdAt);
    }
    detach(_postMedia(bytes, fileName, isVideo, mimeType, user, c));
}

QCoro::Task<> ChatController::_postMedia(QByteArray bytes, QString fileName, bool isVideo,
                                         QString mimeType, std::optional<QString> senderId,
                                         QString clientMessageId) {
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    std::optional<Message> stored;
    std::exception_ptr failure;
    try {
        UploadProgress progress = [this, alive, clientMessageId](qint64 sent, qint64 total) {
            if (alive) _onUploadProgress(clientMessageId, sent, total);
        };
        const QString url = co_await api->upload(bytes, fileName, mimeType, progress);
        if (!alive) co_return;
        MessageApi::SendOptions options;
        options.type = isVideo ? QStringLiteral("video") : QStringLiteral("image");
        options.clientMessageId = clientMessageId;
        options.mediaUrl = url;
        const QString content = isVideo ? fileName : QString();
        stored = co_await api->send(content, senderId, key.isGroup, key.targetId, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        const auto [code, reason] = sendFailureInfo(failure);
        _markFailed(clientMessageId, code, reason);
    } else {
        _replaceTemp(clientMessageId, stored);
    }
}

void ChatController::_onUploadProgress(const QString& clientMessageId, qint64 sent, qint64 total) {
    if (total <= 0) return;
    const double p = std::clamp(double(sent) / double(total), 0.0, 1.0);
    const QList<Message>& current = state().messages;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const Message& m = current[i];
        if (!m.clientMessageId || *m.clientMessageId != clientMessageId) continue;
        if (m.uploadProgress && *m.uploadProgress >= p) return;
        QList<Message> list = current;
        list[i] = m.copyWith({.uploadProgress = p});
        publish(std::move(list), false);
        return;
    }
}

// ---- Other operations -----------------------------------------------------------

QCoro::Task<> ChatController::revoke(QString messageId) {
    auto alive = _alive.token();
    auto api = _deps.api;
    co_await api->revoke(messageId);
    if (!alive) co_return;
    _markRevoked(messageId);
}

QCoro::Task<> ChatController::clear() {
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    bool cleared = false;
    try {
        co_await api->clear(key.targetId, key.isGroup);
        cleared = true;
    } catch (...) {
    }
    if (!alive || !cleared) co_return;
    publish({}, false);
}

void ChatController::deleteLocal(const QString& messageId) {
    deleteLocalMany(QSet<QString>{messageId});
}

void ChatController::deleteLocalMany(const QSet<QString>& messageIds) {
    QList<Message> list = state().messages;
    const qsizetype removed =
        list.removeIf([&messageIds](const Message& m) { return messageIds.contains(m.id); });
    if (removed > 0) publish(std::move(list), false);
}

QCoro::Task<> ChatController::ensureMessageLoaded(QString messageId, Message message) {
    auto contains = [this, &messageId] {
        const QList<Message>& list = state().messages;
        return std::any_of(list.begin(), list.end(),
                           [&messageId](const Message& m) { return m.id == messageId; });
    };
    if (contains()) co_return;
    if (!message.id.isEmpty()) _upsert(message);
    if (contains()) co_return;
    auto alive = _alive.token();
    auto api = _deps.api;
    const ChatKey key = _key;
    try {
        std::optional<QString> lastId = oldestRealId();
        for (int i = 0; i < kJumpPageLimit; ++i) {
            const std::optional<QString> user = me();
            const QList<Message> page =
                co_await api->history(key.targetId, user, key.isGroup, lastId, kPageSize);
            if (!alive) co_return;
            if (page.isEmpty()) break;
            _applyServerBatch(page);
            if (contains()) break;
            lastId = oldestRealId();
            if (page.size() < kPageSize || !lastId) break;
        }
    } catch (...) {
    }
}

void ChatController::onVisible() {
    const bool wasHidden = !_visible;
    _visible = true;
    _confirmIncoming();
    if (wasHidden && !state().loading) detach(_reloadSilently());
    // Loads of this chat that wait for their turn behind other chats go now.
    for (Deferred<bool>& turn : std::exchange(_waitingTurns, {})) turn.resolve(false);
}

void ChatController::onHidden() {
    _visible = false;
}

}  // namespace talvek

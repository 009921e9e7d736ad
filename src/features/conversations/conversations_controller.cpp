/*
 * Loads the conversation list from the service and keeps it current in between from link messages,
 * withdrawals and the user's actions. Most one-row changes take the same path: `ensureIndex`
 * matches the look-up tables to the list's version, `rowOf` or `rowOfChat` turns an id or a chat
 * into a row, and `moveRow` publishes the changed list and patches the index. When the index
 * cannot serve, linear scans and `replaceAll` do the same work. A row number holds only until the
 * next `setData`, so it has to be used at once. Coroutines that touch the controller after a wait
 * take an `_alive` token first and test it afterwards.
 */
#include "features/conversations/conversations_controller.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "data/api/message_api.h"
#include "data/models/message.h"
#include "features/chat/sender_directory.h"
#include "features/conversations/conversation_match.h"

namespace talvek {

namespace {

// A conversation without a time gets 0, so within its pinned or unpinned group it sorts below
// every one updated after 1970.
qint64 updatedKey(const Conversation& c) {
    return c.updatedAt ? c.updatedAt->toMSecsSinceEpoch() : 0;
}

// A reload answered from before the latest local change (a message sent or
// received while the request was on its way) must not bring back an older
// preview: where the list already shows something newer, that stays, and with
// it the unread count that goes with that message, so the badges never count
// from an older answer than the preview they sit next to.
QList<Conversation> keepNewerMessages(QList<Conversation> fresh, const ConversationList* current) {
    if (!current) return fresh;
    // The map points into `current`, so that list must stay unchanged until the merge is done.
    QHash<QString, const Conversation*> byId;
    for (const Conversation& c : *current) byId.insert(c.id, &c);
    bool changed = false;
    for (Conversation& c : fresh) {
        const Conversation* local = byId.value(c.id);
        // Strictly newer, so on a tie the service's answer wins: local 6000 against fresh 5000
        // keeps the local message fields, 5000 against 5000 takes the fresh ones. Title, pin and
        // mute come from the fresh row in either case, and a row that is only in the local list is
        // dropped.
        if (local && updatedKey(*local) > updatedKey(c)) {
            c.lastMessage = local->lastMessage;
            c.lastMessageId = local->lastMessageId;
            c.lastSenderId = local->lastSenderId;
            c.lastSenderName = local->lastSenderName;
            c.lastRevoked = local->lastRevoked;
            c.updatedAt = local->updatedAt;
            c.unreadCount = local->unreadCount;
            changed = true;
        }
    }
    // `load` sorted by the service's times; a row that got its later local time back may now
    // belong higher up.
    if (changed) ConversationsController::sortByTime(fresh);
    return fresh;
}

}  // namespace

ConversationsController::ConversationsController(Deps deps, QObject* parent)
    : _deps(std::move(deps)) {
    setParent(parent);
    // `_onIncoming` and `bumpOnSend` read the clock without a null test, so one has to be in place
    // before the first subscription.
    if (!_deps.clock) _deps.clock = &Clock::system();
    // Without a link there is nothing to follow, and the list changes through loads and local
    // actions alone.
    if (MessageLink* link = _deps.link.get()) {
        _subscriptions.append(connect(link, &MessageLink::newMessages, this,
                                      [this](const QJsonObject& p) { _onIncoming(p); }));
        _subscriptions.append(connect(link, &MessageLink::revokedMessages, this,
                                      [this](const QString& id) { _onRevoked(id); }));
        _subscriptions.append(connect(link, &MessageLink::connectionState, this,
                                      [this](bool connected) { onConnectionState(connected); }));
        // A resync reloads every time it is signalled, while a connection report does so only on a
        // change from disconnected to connected.
        _subscriptions.append(connect(link, &MessageLink::resyncSignal, this,
                                      [this] { detach(_silentReload(), lcConversations); }));
    }
}

ConversationsController::~ConversationsController() {
    // QObject would cut these connections only in its own destructor, when `_deps` and the index
    // are already gone; cutting them here keeps a late signal from running a handler on destroyed
    // members.
    for (const auto& c : std::as_const(_subscriptions)) disconnect(c);
}

void ConversationsController::sortByTime(QList<Conversation>& list) {
    // Keys are read once per conversation, not once per comparison.
    const qsizetype n = list.size();
    std::vector<std::pair<bool, qint64>> keys(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        keys[std::size_t(i)] = {list[i].isPinned, updatedKey(list[i])};
    auto before = [&keys](qsizetype a, qsizetype b) {
        const auto& ka = keys[std::size_t(a)];
        const auto& kb = keys[std::size_t(b)];
        // The pin decides first; times are compared only between two pinned or two unpinned rows.
        if (ka.first != kb.first) return ka.first;
        return ka.second > kb.second;
    };
    // Most changes leave the order intact, so one pass over the neighbours can spare the sort.
    // Equal keys count as sorted, because `before` is strict.
    bool sorted = true;
    for (qsizetype i = 1; i < n && sorted; ++i) sorted = !before(i, i - 1);
    if (sorted) return;
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Row numbers are sorted instead of the conversations, and stability keeps equal keys in their
    // present order. With unpinned 50, pinned 10 and unpinned 90 at rows 0, 1 and 2, `order`
    // becomes 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), before);
    QList<Conversation> out;
    out.reserve(n);
    // `order` names each row once, so each can be moved out; `list` holds emptied conversations
    // until the assignment below.
    for (qsizetype i : order) out.append(std::move(list[i]));
    list = std::move(out);
}

QString ConversationsController::previewOf(const Message& m) {
    return messagePreview(m);
}

QCoro::Task<ConversationList> ConversationsController::load() {
    // The dependencies are copied before the wait, and nothing after it reads a member, so the
    // rest can still run if the controller is destroyed meanwhile. A failed request leaves as an
    // exception for the caller to handle.
    auto api = _deps.api;
    auto selected = _deps.selectedConversation;
    auto isDeleted = _deps.isDeleted;
    QList<Conversation> list = co_await api->conversations();
    // The service still has what the user deleted here; the chat will not
    // show it, so neither does its preview.
    if (isDeleted) {
        for (Conversation& c : list) {
            if (c.lastMessageId.isEmpty() || !isDeleted(c.isGroup, c.targetId, c.lastMessageId))
                continue;
            // Only the message fields are cleared. The time and the unread count stay, so the
            // conversation keeps its place in the list.
            c = c.copyWith({.lastMessage = QString(),
                            .lastMessageId = QString(),
                            .lastSenderId = QString(),
                            .lastSenderName = QString(),
                            .lastRevoked = false});
        }
    }
    // The chat on screen is being read: a count the service still had
    // because the chat's acknowledgements had not reached it must not come
    // back on the row the user is looking at.
    if (const std::optional<Conversation> open = selected ? selected() : std::nullopt) {
        // `selected` is asked after the answer has come, so a chat opened during the request
        // counts as open and one closed meanwhile does not.
        for (Conversation& c : list) {
            if (c.id == open->id && c.unreadCount != 0) c = c.copyWith({.unreadCount = 0});
        }
    }
    // `ensureIndex` accepts only a list in display order; handing over an unsorted one would push
    // every later change onto the whole-list path.
    sortByTime(list);
    co_return ConversationList(list);
}

// Errors from `load` pass through here, unlike in the quiet reloads, which catch and log them.
QCoro::Task<ConversationList> ConversationsController::build() {
    return load();
}

QCoro::Task<> ConversationsController::refresh() {
    return runBuild();
}

QCoro::Task<> ConversationsController::silentRefresh() {
    auto alive = _alive.token();
    std::optional<ConversationList> list;
    try {
        list = co_await load();
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "quiet reload failed, the list stays:" << e.what();
    }
    // `data()` is read after the wait, not before it, so messages that came in during the request
    // are part of the merge. After a failure `list` is empty and the shown list stays.
    if (alive && list) setData(ConversationList(keepNewerMessages(list->toList(), data())));
}

void ConversationsController::onConnectionState(bool connected) {
    // Only the step from disconnected to connected reloads. `_lastConnected` starts as false, so
    // the first connection counts too: the reports true, true, false, true cause two reloads.
    if (connected && !_lastConnected) detach(_silentReload(), lcConversations);
    _lastConnected = connected;
}

QCoro::Task<> ConversationsController::_silentReload() {
    auto alive = _alive.token();
    std::optional<ConversationList> loaded;
    try {
        loaded = co_await load();
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "quiet reload failed, the list stays:" << e.what();
    }
    // A failed load ends here, so `reloaded` is emitted only for a list that was really published.
    if (!alive || !loaded) co_return;
    const QList<Conversation> list = keepNewerMessages(loaded->toList(), data());
    // The queued call below carries its own copy of the merged list, so listeners get this
    // reload's result even when another change is made first. Qt drops the call if the controller
    // is destroyed before it runs.
    setData(ConversationList(list));
    // Listeners hear of it after this handler, like every stream of the app.
    QMetaObject::invokeMethod(
        this, [this, fresh = list] { emit reloaded(fresh); }, Qt::QueuedConnection);
}

bool ConversationsController::ensureIndex() {
    const ConversationList* current = data();
    if (!current) return false;
    // The version is recorded for an unusable index as well, so a list with repeated ids is
    // examined once and not again at each look-up.
    if (_indexed == current->version()) return _indexUsable;
    _rowsByTarget.clear();
    _targetById.clear();
    _indexUsable = true;
    // Neighbours must be strictly in order: two equal keys would leave a binary search unable to
    // tell which of the two rows it has found.
    std::optional<SortKey> previous;
    for (auto it = current->begin(); it != current->end(); ++it) {
        const Conversation& c = *it;
        const SortKey& key = it.sortKey();
        // Binary searches need the rows in listed order, and one key per id.
        if (previous && !ConversationList::listedBefore(*previous, key)) _indexUsable = false;
        if (_targetById.contains(c.id)) _indexUsable = false;
        previous = key;
        // Shared with the messages' identifiers, so looking one up reads no text.
        const QString target = sharedText(c.targetId);
        // A target keeps a list of rows because a peer and a group may carry the same identifier.
        // Keys are stored instead of row numbers, so moving one conversation does not make the
        // entries of the others stale.
        _rowsByTarget[target].append({c.id, key});
        _targetById.insert(c.id, target);
    }
    _indexed = current->version();
    return _indexUsable;
}

const QList<ConversationsController::IndexedRow>& ConversationsController::rowsWithTarget(
    const QString& targetId) const {
    // Gives the returned reference something to refer to when the target is unknown. A reference
    // to a real entry lasts only until the index changes, so callers must not rebuild it while
    // walking the rows.
    static const QList<IndexedRow> none;
    // Read in place: a copied list would be copied again by the loop that
    // walks it, touching every row in it.
    const auto it = _rowsByTarget.constFind(targetId);
    return it == _rowsByTarget.cend() ? none : *it;
}

qsizetype ConversationsController::rowOf(const IndexedRow& row) const {
    const ConversationList& list = *data();
    // Keys with their ties are unique in a sorted list.
    const qsizetype i = list.partitionPoint(
        [&row](const SortKey& k) { return ConversationList::listedBefore(k, row.key); });
    // The search gives the first row not listed before the key, which may be the end of the list
    // or another conversation; the id test turns both into -1.
    return i < list.size() && list.at(i).id == row.id ? i : -1;
}

qsizetype ConversationsController::rowOf(const QString& id) const {
    // An id leads to its target, the target to a few rows, and the row's key to its position. An
    // unknown id looks up the empty target, and the id test below rejects whatever is filed there.
    for (const IndexedRow& row : rowsWithTarget(_targetById.value(id))) {
        if (row.id == id) return rowOf(row);
    }
    return -1;
}

void ConversationsController::endLoading() {
    if (const ConversationList* current = data(); current && !state().isData()) setData(*current);
}

void ConversationsController::replaceAll(const std::function<bool(Conversation&)>& change,
                                         bool resort) {
    const ConversationList* current = data();
    if (!current) return;
    QList<Conversation> list = current->toList();
    bool changed = false;
    // `change` has to stand before `||`: the other way round, the first changed row would
    // short-circuit the test and leave the later rows untouched.
    for (Conversation& c : list) changed = change(c) || changed;
    if (!changed) {
        endLoading();
        return;
    }
    // Needed only for changes that can touch the pin or the time; titles and unread counts have no
    // part in the order.
    if (resort) sortByTime(list);
    setData(ConversationList(list));
}

// Needs a published list and a valid `from`. `value` must keep the row's id and target, since the
// index entry is patched under them.
void ConversationsController::moveRow(qsizetype from, Conversation value) {
    const ConversationList& list = *data();
    if (!ensureIndex()) {
        QList<Conversation> all = list.toList();
        all[from] = std::move(value);
        sortByTime(all);
        setData(ConversationList(all));
        return;
    }
    // The place among the other rows (the list without this one) where the
    // new key belongs, as a stable sort of the changed list would put it.
    const SortKey key = ConversationList::sortKeyOf(value);
    // Rows before the new key in the whole list, less the row itself when it
    // is one of them: the list is sorted, so both are a partition point.
    auto bound = [&](bool upper) {
        // The lower bound counts the rows listed before the key, the upper bound those equal to it
        // as well, so the two enclose the places where a tie is still in order.
        const qsizetype point = list.partitionPoint([&key, upper](const SortKey& k) {
            const int order = ConversationList::compare(k, key);
            return order < 0 || (upper && order == 0);
        });
        // `point` counts the moved row too when it stands before that point; taking it out shifts
        // the place up by one.
        return from < point ? point - 1 : point;
    };
    // Clamping moves the row no further than the order demands. Take unpinned times 90, 70, 70,
    // 50: if the last row becomes 80, both bounds are 1 and it goes to row 1; if it becomes 70,
    // the bounds are 1 and 3 and it stays at row 3.
    const qsizetype to = std::clamp(from, bound(false), bound(true));
    // An identical conversation in the same place is not published again, so listeners are not
    // told of a change that did not happen.
    if (to == from && list.at(from) == value) {
        endLoading();
        return;
    }
    // Both are copied now because `value` is moved away in the next statement, and the index patch
    // still needs them.
    const QString id = value.id, target = value.targetId;
    setData(list.withRowMoved(from, to, std::move(value), key));
    const ConversationList& moved = *data();
    // The key is read back from the new list, since the tie it was given there can differ from the
    // one in `key`, and the index must hold the stored one.
    const SortKey& placed = moved.sortKeyAt(to);
    // A tie with no room left between its neighbours: the index is built
    // afresh, which finds the order broken and takes the whole-list path.
    if ((to > 0 && !ConversationList::listedBefore(moved.sortKeyAt(to - 1), placed)) ||
        (to + 1 < moved.size() && !ConversationList::listedBefore(placed, moved.sortKeyAt(to + 1))))
        return;
    const auto rows = _rowsByTarget.find(target);
    if (rows == _rowsByTarget.end()) return;
    for (IndexedRow& row : *rows) {
        if (row.id == id) row.key = placed;
    }
    // Stamped last: the early returns above leave the old version in place, which makes the next
    // `ensureIndex` rebuild the tables.
    _indexed = moved.version();
}

void ConversationsController::_onIncoming(const QJsonObject& payload) {
    const ConversationList* current = data();
    // Before the first list there is no row to update, so the message is passed over here.
    if (!current) return;
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    const Message m = Message::fromJson(payload, me);
    if (m.isMine) return;  // sent from another device of this account
    const PayloadChatKind kind = payloadChatKind(payload);
    qsizetype row = -1;
    if (ensureIndex()) {
        // Only conversations with the sender or the receiving group can match;
        // the first of them in list order wins.
        auto consider = [&](const QString& target) {
            for (const IndexedRow& indexed : rowsWithTarget(target)) {
                const qsizetype i = rowOf(indexed);
                // Rows come in the index's order, so the smallest matching row is kept; this gives
                // the same answer as the scan from the top in the other branch.
                if (i >= 0 && (row < 0 || i < row) && messageBelongsTo(current->at(i), m, kind, me))
                    row = i;
            }
        };
        consider(m.senderId);
        // The sender's rows cover one-to-one chats and the receiver's cover groups. An empty
        // receiver matches no group, and one equal to the sender would only walk the same rows
        // twice.
        if (!m.receiverId.isEmpty() && m.receiverId != m.senderId) consider(m.receiverId);
    } else {
        qsizetype i = 0;
        for (const Conversation& c : *current) {
            if (messageBelongsTo(c, m, kind, me)) {
                row = i;
                break;
            }
            ++i;
        }
    }
    if (row < 0) return;
    const Conversation& hit = current->at(row);
    const std::optional<Conversation> selected =
        _deps.selectedConversation ? _deps.selectedConversation() : std::nullopt;
    const bool open = selected && selected->id == hit.id;
    // With 3 unread the count becomes 4, or 0 when this chat is on screen. A message without a
    // creation time is dated by the clock, so it can still be placed. `hit` lies in the list being
    // replaced, which works because the new value is built before `moveRow` publishes.
    moveRow(row,
            hit.copyWith({
                .lastMessage = previewOf(m),
                .lastMessageId = m.id,
                .lastSenderId = m.senderId,
                .lastSenderName = sharedText(carriedSenderName(m.raw)),
                .lastRevoked = m.isRevoked,
                .unreadCount = open ? 0 : hit.unreadCount + 1,
                .updatedAt = localDateTime(m.hasCreatedAt() ? m.createdAtMs : _deps.clock->nowMs()),
            }));
}

qsizetype ConversationsController::rowOfChat(bool isGroup, const QString& targetId) {
    const ConversationList* current = data();
    if (!current) return -1;
    qsizetype row = -1;
    if (ensureIndex()) {
        for (const IndexedRow& indexed : rowsWithTarget(targetId)) {
            const qsizetype i = rowOf(indexed);
            // The target alone is not enough: a group and a peer with the same identifier share
            // one index entry, and `isGroup` tells them apart.
            if (i >= 0 && (row < 0 || i < row) && current->at(i).isGroup == isGroup) row = i;
        }
    } else {
        qsizetype i = 0;
        for (const Conversation& c : *current) {
            if (c.isGroup == isGroup && c.targetId == targetId) {
                row = i;
                break;
            }
            ++i;
        }
    }
    return row;
}

// Updates a conversation already listed and never adds one. The unread count is left as it is. The
// empty message id matters later: `showRevoked` and `showAfterDeletion` read it as "not known" and
// accept the chat's word on which message is the last.
void ConversationsController::bumpOnSend(const QString& preview, bool isGroup,
                                         const QString& targetId, std::optional<QDateTime> time) {
    const qsizetype row = rowOfChat(isGroup, targetId);
    if (row < 0) return;
    // Without a signed-in user the sender stays empty, and `conversationPreview` then shows the
    // text with no name before it.
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    // The user's own message: its stored identifier is not known yet.
    moveRow(row, data()->at(row).copyWith({
                     .lastMessage = preview,
                     .lastMessageId = QString(),
                     .lastSenderId = me.value_or(QString()),
                     .lastSenderName = QString(),
                     .lastRevoked = false,
                     .updatedAt = time ? localDateTime(*time) : localDateTime(_deps.clock->nowMs()),
                 }));
}

QCoro::Task<> ConversationsController::forward(QList<Message> messages, bool isGroup,
                                               QString targetId) {
    // The parameters are taken by value because the coroutine outlives the call: references to the
    // caller's arguments could dangle after the first wait.
    auto alive = _alive.token();
    std::shared_ptr<MessageApi> api = _deps.api;
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    for (const Message& m : std::as_const(messages)) {
        if (m.isRevoked) continue;
        // The same kind of message with its picture or video, under a fresh
        // client identifier; an empty address is no address.
        MessageApi::SendOptions options;
        options.type = messageTypeToWire(m.type);
        if (!m.mediaUrl().isEmpty()) options.mediaUrl = m.mediaUrl();
        if (!m.thumbnailUrl().isEmpty()) options.thumbnailUrl = m.thumbnailUrl();
        try {
            // Each send is awaited before the next begins, so the requests go out in the order of
            // `messages`. The catch lies inside the loop, which confines a failure to its own
            // message.
            co_await api->send(m.content, me, isGroup, targetId, options);
        } catch (const std::exception& e) {
            qCDebug(lcConversations)
                << "forwarding" << m.id << "failed, the rest go on:" << e.what();
        }
        // Tested after each send, so the remaining messages are not sent once the controller's
        // list has been dropped.
        if (!alive) co_return;
    }
    if (!alive) co_return;
    bumpOnSend(messages.isEmpty() ? QString() : messagePreview(messages.last()), isGroup, targetId);
}

void ConversationsController::showRevoked(const Message& revoked, bool isGroup,
                                          const QString& targetId) {
    const qsizetype row = rowOfChat(isGroup, targetId);
    if (row < 0) return;
    // An empty last id passes the test below, as `bumpOnSend` leaves one for a message just sent.
    // If the list shows m9 and m8 is withdrawn, nothing changes.
    const Conversation& c = data()->at(row);
    // The list knows of a later message than the chat: that one stays.
    if (!c.lastMessageId.isEmpty() && c.lastMessageId != revoked.id) return;
    showLastRevoked(row, revoked.id, revoked.senderId, carriedSenderName(revoked.raw),
                    revoked.isMine);
}

void ConversationsController::showAfterDeletion(const QString& deletedId,
                                                const std::optional<Message>& newest, bool isGroup,
                                                const QString& targetId) {
    const qsizetype row = rowOfChat(isGroup, targetId);
    if (row < 0) return;
    const Conversation& c = data()->at(row);
    // The list knows of a later message than the chat: that one stays.
    if (!c.lastMessageId.isEmpty() && c.lastMessageId != deletedId) return;
    // A withdrawn message needs the notice that says who withdrew it, which `showLastRevoked`
    // words; its plain preview would not carry the revoked flag either.
    if (newest && newest->isRevoked) {
        showLastRevoked(row, newest->id, newest->senderId, carriedSenderName(newest->raw),
                        newest->isMine);
        return;
    }
    // Its time and the unread count stay: nothing new arrived.
    moveRow(row,
            c.copyWith({
                .lastMessage = newest ? messagePreview(*newest) : QString(),
                .lastMessageId = newest ? newest->id : QString(),
                .lastSenderId = newest ? newest->senderId : QString(),
                .lastSenderName = sharedText(newest ? carriedSenderName(newest->raw) : QString()),
                .lastRevoked = false,
            }));
}

void ConversationsController::_onRevoked(const QString& messageId) {
    // The list may know the message when its chat does not (a quiet reload
    // brought it while the chat was not looking).
    const ConversationList* current = data();
    if (!current || messageId.isEmpty()) return;
    // The index knows targets and conversation ids but no message ids, so this has to be a scan.
    for (qsizetype row = 0; row < current->size(); ++row) {
        const Conversation& c = current->at(row);
        // A row already marked is skipped: `showRevoked` may have handled the same withdrawal, and
        // its notice stands.
        if (c.lastMessageId != messageId || c.lastRevoked) continue;
        // `mine` can be false even for the user's own message, since the sender id is compared
        // with the user there. The loop must end afterwards, because `moveRow` may have replaced
        // the list that `current` points to.
        showLastRevoked(row, messageId, c.lastSenderId, c.lastSenderName, false);
        return;
    }
}

void ConversationsController::showLastRevoked(qsizetype row, const QString& messageId,
                                              const QString& senderId, const QString& carriedName,
                                              bool mine) {
    const Conversation& c = data()->at(row);
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    QString notice;
    // An empty sender never counts as the user, even if the user's id were empty as well; only
    // `mine` can decide then.
    if (mine || (me && !senderId.isEmpty() && *me == senderId)) {
        notice = QStringLiteral("你撤回了一条消息");
    } else {
        // A group with the name Alice gives "Alice撤回了一条消息"; a one-to-one chat, or a group message
        // without a name, gives "对方撤回了一条消息". This stored text is what `conversationPreview` falls
        // back on when it can find no name for the sender.
        notice = (c.isGroup && !carriedName.isEmpty() ? carriedName : QStringLiteral("对方")) +
                 QStringLiteral("撤回了一条消息");
    }
    // Its time and the unread count stay: nothing new arrived.
    moveRow(row, c.copyWith({
                     .lastMessage = notice,
                     .lastMessageId = messageId,
                     .lastSenderId = senderId,
                     .lastSenderName = sharedText(carriedName),
                     .lastRevoked = true,
                 }));
}

void ConversationsController::markRead(const QString& conversationId) {
    if (ensureIndex()) {
        const qsizetype row = rowOf(conversationId);
        if (row >= 0 && data()->at(row).unreadCount != 0) {
            // The unread count is not part of the sort key, so the row stays where it is and only
            // its content is published anew.
            moveRow(row, data()->at(row).copyWith({.unreadCount = 0}));
        } else {
            endLoading();
        }
        return;
    }
    replaceAll(
        [&](Conversation& c) {
            if (c.id != conversationId || c.unreadCount == 0) return false;
            c = c.copyWith({.unreadCount = 0});
            return true;
        },
        false);
}

QCoro::Task<> ConversationsController::markReadRemote(QString conversationId) {
    // Runs before the first wait, so the badge clears at once; a failed request is logged and does
    // not bring the count back.
    markRead(conversationId);
    auto api = _deps.api;
    try {
        co_await api->markConversationRead(conversationId);
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "marking read failed, kept locally:" << e.what();
    }
}

void ConversationsController::_replace(
    const QString& conversationId, const std::function<Conversation(const Conversation&)>& change) {
    if (ensureIndex()) {
        const qsizetype row = rowOf(conversationId);
        if (row >= 0) {
            // `change` may alter the pin, so the row goes through `moveRow` and the fallback below
            // sorts again. It must return the whole conversation with id and target unchanged.
            moveRow(row, change(data()->at(row)));
        } else {
            endLoading();
        }
        return;
    }
    replaceAll(
        [&](Conversation& c) {
            if (c.id != conversationId) return false;
            c = change(c);
            return true;
        },
        true);
}

QCoro::Task<> ConversationsController::markUnread(QString conversationId) {
    _replace(conversationId, [](const Conversation& c) {
        // An existing count is kept, so 5 stays 5 and only 0 becomes 1.
        return c.unreadCount > 0 ? c : c.copyWith({.unreadCount = 1});
    });
    auto api = _deps.api;
    try {
        co_await api->markUnread(conversationId);
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "marking unread failed, kept locally:" << e.what();
    }
}

QCoro::Task<> ConversationsController::setMuted(QString conversationId, bool muted) {
    return setSwitch(std::move(conversationId), muted, false);
}

QCoro::Task<> ConversationsController::setPinned(QString conversationId, bool pinned) {
    return setSwitch(std::move(conversationId), pinned, true);
}

QCoro::Task<> ConversationsController::setSwitch(QString conversationId, bool value, bool pin) {
    auto alive = _alive.token();
    auto api = _deps.api;
    // Stays empty when the conversation is not listed; there is then nothing to put back after a
    // failure.
    std::optional<bool> previous;
    if (const ConversationList* current = data()) {
        for (const Conversation& c : *current) {
            if (c.id == conversationId) {
                previous = pin ? c.isPinned : c.isMuted;
                break;
            }
        }
    }
    // Builds a change for either value, so setting the switch and undoing it touch the same single
    // field.
    auto set = [pin](bool v) {
        return [pin, v](const Conversation& c) {
            return pin ? c.copyWith({.isPinned = v}) : c.copyWith({.isMuted = v});
        };
    };
    _replace(conversationId, set(value));
    std::exception_ptr failure;
    try {
        if (pin) {
            co_await api->pinConversation(conversationId, value);
        } else {
            co_await api->muteConversation(conversationId, value);
        }
    } catch (...) {
        // The error is kept so that the undo can run first and the caller still receives it
        // unchanged.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Only the switch goes back: messages that arrived meanwhile stay.
    if (alive && previous) _replace(conversationId, set(*previous));
    // Thrown even when the controller is gone, since the caller has to learn of the refusal either
    // way; nothing here reads a member.
    std::rethrow_exception(failure);
}

QCoro::Task<> ConversationsController::remove(QString conversationId) {
    auto alive = _alive.token();
    auto api = _deps.api;
    if (ensureIndex()) {
        const qsizetype row = rowOf(conversationId);
        if (row >= 0) {
            // Unlike `moveRow`, this does not patch the index; `ensureIndex` compares versions
            // before the tables are used again.
            setData(data()->withRowRemoved(row));
        } else {
            endLoading();
        }
    } else if (const ConversationList* current = data()) {
        QList<Conversation> list = current->toList();
        // Removes every row with this id, as repeated ids are one of the reasons for being on this
        // path.
        list.removeIf([&conversationId](const Conversation& c) { return c.id == conversationId; });
        setData(ConversationList(list));
    }
    // C++ does not allow `co_await` inside a catch handler, so the failure is noted here and the
    // reload, which fetches the conversation again, waits until after it.
    bool failed = false;
    try {
        co_await api->deleteConversation(conversationId);
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "removal refused, reloading:" << e.what();
        failed = true;
    }
    if (failed && alive) co_await refresh();
}

QCoro::Task<> ConversationsController::setRemark(QString conversationId, QString friendId,
                                                 QString remark) {
    auto alive = _alive.token();
    // A copy of the function is held by the coroutine, so the callable and whatever it captured
    // outlast the wait even if `_deps` does not.
    auto setter = _deps.setRemark;
    // An error from the setter leaves the coroutine here, before the title is touched. The setter
    // receives the remark as typed; only the local title is trimmed, so "  Bob " is shown as
    // "Bob".
    if (setter) co_await setter(friendId, remark);
    if (!alive) co_return;
    const QString trimmed = remark.trimmed();
    if (!trimmed.isEmpty()) {
        _replace(conversationId,
                 [&trimmed](const Conversation& c) { return c.copyWith({.title = trimmed}); });
    } else {
        // A title cannot be emptied locally; the service supplies the nickname.
        co_await refresh();
    }
}

void ConversationsController::applyRemarkByTarget(const QString& peerId, const QString& remark) {
    const QString trimmed = remark.trimmed();
    // An empty remark calls for the nickname, which is not known here, so the present title stays.
    if (trimmed.isEmpty()) return;
    replaceAll(
        [&](Conversation& c) {
            // Groups are passed over because one may share its identifier with the peer. Every
            // one-to-one row with this peer is renamed, and the order stays as titles do not
            // affect it.
            if (c.isGroup || c.targetId != peerId) return false;
            c = c.copyWith({.title = trimmed});
            return true;
        },
        false);
}

}  // namespace talvek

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

namespace talvek {

namespace {

qint64 updatedKey(const Conversation& c) {
    return c.updatedAt ? c.updatedAt->toMSecsSinceEpoch() : 0;
}

// A reload answered from before the latest local change (a message sent or
// received while the request was on its way) must not bring back an older
// preview: where the list already shows something newer, that stays, and with
// it the unread count that goes with that message, so the badges never count
// from an older answer than the preview they sit next to.
QList<Conversation> keepNewerMessages(QList<Conversation> fresh,
                                      const QList<Conversation>* current) {
    if (!current) return fresh;
    QHash<QString, const Conversation*> byId;
    for (const Conversation& c : *current) byId.insert(c.id, &c);
    bool changed = false;
    for (Conversation& c : fresh) {
        const Conversation* local = byId.value(c.id);
        if (local && updatedKey(*local) > updatedKey(c)) {
            c.lastMessage = local->lastMessage;
            c.updatedAt = local->updatedAt;
            c.unreadCount = local->unreadCount;
            changed = true;
        }
    }
    if (changed) ConversationsController::sortByTime(fresh);
    return fresh;
}

// Whether an incoming message (not the user's own) is about conversation `c`.
// Each conversation matches by its own kind, so a group message written by a
// friend does not count in the one-to-one conversation with that friend.
bool matches(const Conversation& c, const Message& m, PayloadChatKind kind,
             const std::optional<QString>& me) {
    if (c.isGroup) {
        return kind != PayloadChatKind::privateChat && !m.receiverId.isEmpty() &&
               m.receiverId == c.targetId;
    }
    if (kind == PayloadChatKind::groupChat || m.senderId != c.targetId) return false;
    return kind == PayloadChatKind::privateChat || !me || m.receiverId.isEmpty() ||
           m.receiverId == *me;
}

}  // namespace

ConversationsController::ConversationsController(Deps deps, QObject* parent)
    : _deps(std::move(deps)) {
    setParent(parent);
    if (!_deps.clock) _deps.clock = &Clock::system();
    if (MessageLink* link = _deps.link.get()) {
        _subscriptions.append(connect(link, &MessageLink::newMessages, this,
                                      [this](const QJsonObject& p) { _onIncoming(p); }));
        _subscriptions.append(connect(link, &MessageLink::connectionState, this,
                                      [this](bool connected) { onConnectionState(connected); }));
        _subscriptions.append(
            connect(link, &MessageLink::resyncSignal, this, [this] { detach(_silentReload()); }));
    }
}

ConversationsController::~ConversationsController() {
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
        if (ka.first != kb.first) return ka.first;
        return ka.second > kb.second;
    };
    bool sorted = true;
    for (qsizetype i = 1; i < n && sorted; ++i) sorted = !before(i, i - 1);
    if (sorted) return;
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), before);
    QList<Conversation> out;
    out.reserve(n);
    for (qsizetype i : order) out.append(std::move(list[i]));
    list = std::move(out);
}

QString ConversationsController::previewOf(const Message& m) {
    return messagePreview(m);
}

QCoro::Task<QList<Conversation>> ConversationsController::load() {
    auto api = _deps.api;
    QList<Conversation> list = co_await api->conversations();
    sortByTime(list);
    co_return list;
}

QCoro::Task<QList<Conversation>> ConversationsController::build() {
    return load();
}

QCoro::Task<> ConversationsController::refresh() {
    return runBuild();
}

QCoro::Task<> ConversationsController::silentRefresh() {
    auto alive = _alive.token();
    std::optional<QList<Conversation>> list;
    try {
        list = co_await load();
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "quiet reload failed, the list stays:" << e.what();
    }
    if (alive && list) setData(keepNewerMessages(std::move(*list), data()));
}

void ConversationsController::onConnectionState(bool connected) {
    if (connected && !_lastConnected) detach(_silentReload());
    _lastConnected = connected;
}

QCoro::Task<> ConversationsController::_silentReload() {
    auto alive = _alive.token();
    std::optional<QList<Conversation>> list;
    try {
        list = co_await load();
    } catch (const std::exception& e) {
        qCDebug(lcConversations) << "quiet reload failed, the list stays:" << e.what();
    }
    if (!alive || !list) co_return;
    list = keepNewerMessages(std::move(*list), data());
    setData(*list);
    // Listeners hear of it after this handler, like every stream of the app.
    QMetaObject::invokeMethod(
        this, [this, fresh = *list] { emit reloaded(fresh); }, Qt::QueuedConnection);
}

void ConversationsController::_onIncoming(const QJsonObject& payload) {
    const QList<Conversation>* current = data();
    if (!current) return;
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    const Message m = Message::fromJson(payload, me);
    if (m.isMine) return;  // sent from another device of this account
    const PayloadChatKind kind = payloadChatKind(payload);
    const auto it = std::find_if(current->begin(), current->end(),
                                 [&](const Conversation& c) { return matches(c, m, kind, me); });
    if (it == current->end()) return;
    const std::optional<Conversation> selected =
        _deps.selectedConversation ? _deps.selectedConversation() : std::nullopt;
    const bool open = selected && selected->id == it->id;
    QList<Conversation> list = *current;
    const qsizetype i = it - current->begin();
    list[i] = list[i].copyWith({
        .lastMessage = previewOf(m),
        .unreadCount = open ? 0 : list[i].unreadCount + 1,
        .updatedAt = localDateTime(m.hasCreatedAt() ? m.createdAtMs : _deps.clock->nowMs()),
    });
    sortByTime(list);
    setData(std::move(list));
}

void ConversationsController::bumpOnSend(const QString& preview, bool isGroup,
                                         const QString& targetId, std::optional<QDateTime> time) {
    const QList<Conversation>* current = data();
    if (!current) return;
    for (qsizetype i = 0; i < current->size(); ++i) {
        const Conversation& c = current->at(i);
        if (c.isGroup != isGroup || c.targetId != targetId) continue;
        QList<Conversation> list = *current;
        list[i] = c.copyWith({
            .lastMessage = preview,
            .updatedAt = time ? localDateTime(*time) : localDateTime(_deps.clock->nowMs()),
        });
        sortByTime(list);
        setData(std::move(list));
        return;
    }
}

void ConversationsController::markRead(const QString& conversationId) {
    const QList<Conversation>* current = data();
    if (!current) return;
    QList<Conversation> list = *current;
    for (Conversation& c : list) {
        if (c.id == conversationId) c = c.copyWith({.unreadCount = 0});
    }
    setData(std::move(list));
}

QCoro::Task<> ConversationsController::markReadRemote(QString conversationId) {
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
    const QList<Conversation>* current = data();
    if (!current) return;
    QList<Conversation> list = *current;
    for (Conversation& c : list) {
        if (c.id == conversationId) c = change(c);
    }
    sortByTime(list);
    setData(std::move(list));
}

QCoro::Task<> ConversationsController::markUnread(QString conversationId) {
    _replace(conversationId, [](const Conversation& c) {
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
    std::optional<bool> previous;
    if (const QList<Conversation>* current = data()) {
        for (const Conversation& c : *current) {
            if (c.id == conversationId) {
                previous = pin ? c.isPinned : c.isMuted;
                break;
            }
        }
    }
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
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Only the switch goes back: messages that arrived meanwhile stay.
    if (alive && previous) _replace(conversationId, set(*previous));
    std::rethrow_exception(failure);
}

QCoro::Task<> ConversationsController::remove(QString conversationId) {
    auto alive = _alive.token();
    auto api = _deps.api;
    if (const QList<Conversation>* current = data()) {
        QList<Conversation> list = *current;
        list.removeIf([&conversationId](const Conversation& c) { return c.id == conversationId; });
        setData(std::move(list));
    }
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
    auto setter = _deps.setRemark;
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
    const QList<Conversation>* current = data();
    const QString trimmed = remark.trimmed();
    if (!current || trimmed.isEmpty()) return;
    QList<Conversation> list = *current;
    for (Conversation& c : list) {
        if (!c.isGroup && c.targetId == peerId) c = c.copyWith({.title = trimmed});
    }
    setData(std::move(list));
}

}  // namespace talvek

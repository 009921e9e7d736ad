/*
 * Keeps the friend list current and carries out the user's changes to people. Loads, visible or
 * quiet, pass through fetchAndReconcile(), which also sends waiting remarks to the service before
 * the list is published. Link signals trigger quiet reloads, and presence events patch the list in
 * place. Changes call the service first and touch local state only once it has agreed. An alive
 * token taken before a wait tells a coroutine afterwards whether the controller still exists.
 */
#include "features/contacts/friends_controller.h"

#include <QSet>

#include <utility>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/utils/json_readers.h"
#include "core/utils/log_categories.h"
#include "data/api/friend_api.h"
#include "data/api/report_api.h"
#include "features/chat/message_link.h"
#include "features/contacts/pending_remark_store.h"

namespace talvek {

namespace {

// Fetches the list and applies the remarks that `account` typed while
// sending requests to the users that have since become friends. Touches no
// controller, so it is safe to finish after the controller is gone.
QCoro::Task<QList<Friend>> fetchAndReconcileWith(std::shared_ptr<FriendApi> api,
                                                 std::shared_ptr<PendingRemarkStore> remarks,
                                                 std::optional<QString> account) {
    QList<Friend> list = co_await api->friends();
    // Without a store or a signed-in account there are no remarks to apply, and the list goes back
    // as fetched.
    if (!remarks || !account) co_return list;
    // A separate map, so removing entries from the store inside the loop does not disturb the
    // iteration.
    const QMap<QString, QString> pending = remarks->all(*account);
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const QString& userId = it.key();
        const QString remark = it.value().trimmed();
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].id == userId) {
                index = i;
                break;
            }
        }
        if (index < 0) continue;  // not accepted yet: the remark keeps waiting
        // A blank remark has nothing to send, so its entry is simply dropped once the friend
        // appears.
        if (remark.isEmpty()) {
            remarks->remove(*account, userId);
            continue;
        }
        // A remark the service already holds wins over the one typed earlier.
        if (list[index].remark && !list[index].remark->trimmed().isEmpty()) {
            remarks->remove(*account, userId);
            continue;
        }
        try {
            // The entry leaves the store only after this call succeeds, so a failure cannot lose
            // the remark.
            co_await api->setRemark(userId, remark);
        } catch (const std::exception& e) {
            qCDebug(lcContacts) << "a pending remark could not be set; the next fetch retries:"
                                << e.what();
            // One failed remark neither stops the others nor costs the caller the fetched list.
            continue;
        }
        // The list was fetched before the remark was set, so it is patched here; otherwise the old
        // name would show until the next fetch.
        list[index] = list[index].copyWith({.remark = remark});
        remarks->remove(*account, userId);
    }
    co_return list;
}

}  // namespace

FriendsController::FriendsController(Deps deps, QObject* parent) : _deps(std::move(deps)) {
    setParent(parent);
    if (!_deps.clock) _deps.clock = &Clock::system();
    if (MessageLink* link = _deps.link.get()) {
        // Friend events reload without a time limit, while resync signals pass through
        // autoRefresh() and its interval.
        _subscriptions.append(connect(link, &MessageLink::friendEvents, this,
                                      [this] { detach(silentRefresh(), lcContacts); }));
        _subscriptions.append(connect(link, &MessageLink::presenceChanges, this,
                                      [this](const QJsonObject& p) { applyPresence(p); }));
        _subscriptions.append(connect(link, &MessageLink::resyncSignal, this,
                                      [this] { detach(autoRefresh(false), lcContacts); }));
        _subscriptions.append(connect(link, &MessageLink::connectionState, this,
                                      [this](bool connected) { onConnectionState(connected); }));
    }
}

FriendsController::~FriendsController() {
    // Cut before the members are destroyed, so no late signal runs a handler on a controller that
    // is partly gone.
    for (const auto& c : std::as_const(_subscriptions)) disconnect(c);
}

// Not a coroutine itself: it reads the members at once and passes shared pointers by value, so the
// fetch owns what it needs and does not depend on the controller staying alive.
QCoro::Task<QList<Friend>> FriendsController::fetchAndReconcile() {
    // Whose remarks apply is settled when the fetch starts: the list it
    // brings is that account's.
    return fetchAndReconcileWith(_deps.api, _deps.remarks,
                                 _deps.currentUserId ? _deps.currentUserId() : std::nullopt);
}

QCoro::Task<QList<Friend>> FriendsController::build() {
    return fetchAndReconcile();
}

QCoro::Task<> FriendsController::refresh() {
    return runBuild();
}

QCoro::Task<> FriendsController::silentRefresh() {
    auto alive = _alive.token();
    std::optional<QList<Friend>> list;
    try {
        list = co_await fetchAndReconcile();
    } catch (const std::exception& e) {
        qCDebug(lcContacts) << "quiet reload of the friends failed, the list stays:" << e.what();
    }
    if (!alive || !list) co_return;
    bool added = false;
    // Before the first load there is no list to compare with, so `added` stays false and a first
    // list is not announced as new friends. With a and b before and b and c now, c counts as
    // added; the missing a does not matter.
    if (const QList<Friend>* before = data()) {
        QSet<QString> known;
        for (const Friend& f : *before) known.insert(f.id);
        for (const Friend& f : *list) added = added || !known.contains(f.id);
    }
    // Published before the callback, so whoever is told of a new friend already finds them in this
    // list. `before` must not be used after this line.
    setData(std::move(*list));
    if (added && _deps.onFriendAdded) _deps.onFriendAdded();
}

QCoro::Task<> FriendsController::autoRefresh(bool force) {
    // Monotonic time: setting the wall clock back must not stop the reloads.
    const qint64 now = _deps.clock->monotonicMs();
    // A forced reload skips the test but still notes its time: after a reconnection at 5000 ms, a
    // resync at 20000 is dropped and one at 35000 runs.
    if (!force && _lastAutoRefreshMs && now - *_lastAutoRefreshMs < kAutoRefreshIntervalMs) {
        co_return;
    }
    _lastAutoRefreshMs = now;
    co_await silentRefresh();
}

void FriendsController::onConnectionState(bool connected) {
    // Repeated "connected" signals are ignored; a reload needs a disconnected state before it,
    // which is also the initial one.
    if (connected && !_lastConnected) detach(autoRefresh(true), lcContacts);
    _lastConnected = connected;
}

void FriendsController::applyPresence(const QJsonObject& payload) {
    // While a visible refresh runs, the list it brings wins.
    const QList<Friend>* list = state().isData() ? data() : nullptr;
    const QString userId = asText(payload.value(QLatin1String("userId")));
    if (!list || userId.isEmpty()) return;
    // Three outcomes: a missing or null value means hidden presence and becomes nullopt, anything
    // else is read as true or false.
    const QJsonValue value = payload.value(QLatin1String("isOnline"));
    const std::optional<bool> online =
        value.isUndefined() || value.isNull() ? std::nullopt : std::optional<bool>(asBool(value));
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (list->at(i).id != userId) continue;
        // An unchanged presence publishes nothing.
        if (list->at(i).isOnline == online) return;
        // `list` points at the controller's own data, so the change is made on a copy and
        // published as a whole.
        QList<Friend> changed = *list;
        changed[i] = changed[i].withPresence(online);
        setData(std::move(changed));
        return;
    }
}

// The pointer leads into the current list and is good only until that list is replaced. Copy the
// friend before a co_await, as profile() does.
const Friend* FriendsController::find(const QString& userId) const {
    if (const QList<Friend>* list = data()) {
        for (const Friend& f : *list) {
            if (f.id == userId) return &f;
        }
    }
    return nullptr;
}

QCoro::Task<std::optional<Friend>> FriendsController::profile(QString userId) {
    auto alive = _alive.token();
    std::shared_ptr<FriendApi> api = _deps.api;
    try {
        // Uses nothing of the controller after the wait, so the alive token matters only for the
        // fallback below.
        co_return co_await api->detail(userId);
    } catch (const std::exception& e) {
        // Not shown: a stranger's profile may well be refused.
        qCDebug(lcContacts) << "profile of" << userId << "unavailable:" << e.what();
    }
    if (!alive) co_return std::nullopt;
    const Friend* known = find(userId);
    co_return known ? std::optional<Friend>(*known) : std::nullopt;
}

QCoro::Task<QList<Friend>> FriendsController::searchUsers(QString keyword) {
    std::shared_ptr<FriendApi> api = _deps.api;
    co_return co_await api->searchUsers(keyword);
}

QCoro::Task<> FriendsController::sendRequest(QString userId, std::optional<QString> message,
                                             QString remark) {
    auto alive = _alive.token();
    std::shared_ptr<FriendApi> api = _deps.api;
    // The remark belongs to whoever sends the request.
    const std::optional<QString> account =
        _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    // If the service refuses, the exception leaves here and no remark is stored.
    co_await api->sendRequest(userId, message);
    if (!alive || remark.isEmpty() || !_deps.remarks || !account) co_return;
    // Stored before the reload starts, because the reload reads the store to find remarks to
    // apply. It runs detached, so the caller does not wait for it.
    _deps.remarks->put(*account, userId, remark);
    detach(silentRefresh(), lcContacts);
}

QCoro::Task<> FriendsController::setRemark(QString userId, QString remark) {
    auto alive = _alive.token();
    std::shared_ptr<FriendApi> api = _deps.api;
    co_await api->setRemark(userId, remark);
    if (!alive) co_return;
    // The loaded list is patched without a new fetch. If nothing is loaded yet, this step is
    // skipped but remarkChanged below is still told.
    if (const QList<Friend>* list = data()) {
        QList<Friend> renamed = *list;
        for (Friend& f : renamed) {
            if (f.id == userId) f = f.copyWith({.remark = remark});
        }
        setData(std::move(renamed));
    }
    if (_deps.remarkChanged) _deps.remarkChanged(userId, remark);
}

QCoro::Task<> FriendsController::remove(QString userId) {
    std::shared_ptr<FriendApi> api = _deps.api;
    auto alive = _alive.token();
    co_await api->deleteFriend(userId);
    // afterRemoval() works on the controller's members, so it may start only while the controller
    // lives.
    if (alive) co_await afterRemoval(userId);
}

QCoro::Task<> FriendsController::block(QString userId) {
    std::shared_ptr<FriendApi> api = _deps.api;
    auto alive = _alive.token();
    co_await api->blockFriend(userId);
    if (alive) co_await afterRemoval(userId);
}

QCoro::Task<> FriendsController::afterRemoval(QString userId) {
    auto alive = _alive.token();
    // A failed reload is swallowed here, so the old list may still hold the person while the steps
    // below go on.
    co_await silentRefresh();
    if (!alive) co_return;
    if (_deps.reloadConversations) {
        co_await _deps.reloadConversations();
        if (!alive) co_return;
    }
    // Comes last, after the reloads have been waited for, and only if the controller outlived
    // them.
    if (_deps.friendRemoved) _deps.friendRemoved(userId);
}

QCoro::Task<> FriendsController::report(QString userId, QString type, QString reason) {
    std::shared_ptr<ReportApi> reports = _deps.reports;
    // Without the report API the caller gets an exception, not a report that seems to have been
    // sent.
    if (!reports) throw std::logic_error("no report calls");
    co_await reports->submitReport(reason, userId, type);
}

}  // namespace talvek

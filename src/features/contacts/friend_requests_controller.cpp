/*
 * Fetches the received friend requests, sorts them and publishes them as the controller's data.
 * Visible loads run through build(), while link events, reconnections and resyncs go through
 * silentReload(), which replaces the list only on success. The controller can be destroyed while a
 * coroutine waits, so those that use it afterwards take an alive token first and test it after the
 * wait.
 */
#include "features/contacts/friend_requests_controller.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "data/api/friend_api.h"
#include "features/chat/message_link.h"

namespace talvek {

FriendRequestsController::FriendRequestsController(Deps deps, QObject* parent)
    : _deps(std::move(deps)) {
    setParent(parent);
    if (!_deps.clock) _deps.clock = &Clock::system();
    if (MessageLink* link = _deps.link.get()) {
        _subscriptions.append(connect(link, &MessageLink::friendEvents, this,
                                      [this] { detach(silentReload(), lcContacts); }));
        _subscriptions.append(
            connect(link, &MessageLink::resyncSignal, this, [this] { onResync(); }));
        _subscriptions.append(connect(link, &MessageLink::connectionState, this,
                                      [this](bool connected) { onConnectionState(connected); }));
    }
}

FriendRequestsController::~FriendRequestsController() {
    // Done here because QObject's own destructor cuts connections only after this class's members
    // are gone, and a signal in between would reach a half-destroyed controller.
    for (const auto& c : std::as_const(_subscriptions)) disconnect(c);
}

QList<FriendRequest> FriendRequestsController::sorted(QList<FriendRequest> list) {
    // A request without a time sorts as the oldest possible one.
    auto timeOf = [](const FriendRequest& r) {
        return r.createdAt ? r.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Pending at 10, handled at 20 and pending at 30 come out as pending 30, pending 10, handled
    // 20. The stable sort keeps requests with equal times in the order they arrived.
    std::stable_sort(list.begin(), list.end(),
                     [&timeOf](const FriendRequest& a, const FriendRequest& b) {
                         if (a.isPending() != b.isPending()) return a.isPending();
                         return timeOf(a) > timeOf(b);
                     });
    return list;
}

int FriendRequestsController::pendingCount(const QList<FriendRequest>& list) {
    return int(std::count_if(list.begin(), list.end(),
                             [](const FriendRequest& r) { return r.isPending(); }));
}

QCoro::Task<QList<FriendRequest>> FriendRequestsController::fetch() {
    // Holds the API itself: the controller may be gone when the reply comes.
    std::shared_ptr<FriendApi> api = _deps.api;
    co_return sorted(co_await api->requests());
}

QCoro::Task<QList<FriendRequest>> FriendRequestsController::build() {
    return fetch();
}

QCoro::Task<> FriendRequestsController::refresh() {
    return runBuild();
}

QCoro::Task<> FriendRequestsController::silentReload() {
    auto alive = _alive.token();
    std::optional<QList<FriendRequest>> list;
    try {
        list = co_await fetch();
    } catch (const std::exception& e) {
        qCDebug(lcContacts) << "quiet reload of the requests failed, the list stays:" << e.what();
    }
    // An empty reply is still a value and clears the list; only a failed fetch leaves `list`
    // unset.
    if (alive && list) setData(std::move(*list));
}

QCoro::Task<> FriendRequestsController::handle(QString requestId, bool accept) {
    auto alive = _alive.token();
    std::shared_ptr<FriendApi> api = _deps.api;
    // A failure throws out of here, before any reload. The reload below swallows its own failure,
    // so an acceptance still goes on to the friend list.
    co_await api->handleRequest(requestId, accept);
    if (!alive) co_return;
    co_await silentReload();
    // A sign-out meanwhile dropped this list: nothing more for that account.
    if (!alive || !accept) co_return;
    if (_deps.reloadFriends) co_await _deps.reloadFriends();
    if (!alive) co_return;
    if (_deps.reloadConversations) co_await _deps.reloadConversations();
}

void FriendRequestsController::onConnectionState(bool connected) {
    // Only the change from disconnected to connected reloads. The flag starts false, so the first
    // connection counts as such a change.
    if (connected && !_lastConnected) detach(silentReload(), lcContacts);
    _lastConnected = connected;
}

void FriendRequestsController::onResync() {
    const qint64 now = _deps.clock->monotonicMs();
    // After a reload at 10000 ms, a resync at 39999 is dropped and one at 40000 runs. The time is
    // noted before the reload finishes, so a failed one counts too.
    if (_lastResyncReloadMs && now - *_lastResyncReloadMs < kResyncIntervalMs) return;
    _lastResyncReloadMs = now;
    detach(silentReload(), lcContacts);
}

}  // namespace talvek

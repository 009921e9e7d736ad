#pragma once

#include <QList>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/graph/async_controller.h"
#include "data/models/friend.h"

namespace talvek {

class Clock;
class FriendApi;
class MessageLink;

// The friend requests the signed-in user received: pending first, newest
// first within each part. Reloads quietly on friend events, after
// reconnections and (at most every 30 seconds) on resync signals.
class FriendRequestsController : public AsyncController<QList<FriendRequest>> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<FriendApi> api;
        std::shared_ptr<MessageLink> link;  // may be null: no live updates
        Clock* clock = nullptr;
        // Run after an accepted request, one after the other and only while
        // this list is alive: they bring the new friend and the conversation
        // the service opened into their lists.
        std::function<QCoro::Task<>()> reloadFriends;
        std::function<QCoro::Task<>()> reloadConversations;
    };

    static constexpr qint64 kResyncIntervalMs = 30'000;

    explicit FriendRequestsController(Deps deps, QObject* parent = nullptr);
    ~FriendRequestsController() override;

    // Loading that keeps the previous list, then the fresh list or an error.
    QCoro::Task<> refresh();
    // Accepts or rejects a request, then reloads (after an acceptance also
    // the friend and conversation lists); the service's failure reaches the
    // caller and changes nothing.
    QCoro::Task<> handle(QString requestId, bool accept);

    // Pending requests first; then newest first, those without a time last.
    static QList<FriendRequest> sorted(QList<FriendRequest> list);
    // The number of pending requests in a list.
    static int pendingCount(const QList<FriendRequest>& list);

protected:
    QCoro::Task<QList<FriendRequest>> build() override;

private:
    QCoro::Task<QList<FriendRequest>> fetch();
    QCoro::Task<> silentReload();
    void onConnectionState(bool connected);
    void onResync();

    Deps _deps;
    bool _lastConnected = false;
    std::optional<qint64> _lastResyncReloadMs;  // none: the first is never held back
    QList<QMetaObject::Connection> _subscriptions;
};

}  // namespace talvek

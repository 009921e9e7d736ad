#pragma once

#include <QJsonObject>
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
class PendingRemarkStore;

// The signed-in user's friend list in the service's order. Reloads quietly
// on friend events, after reconnections and (at most every 30 seconds) on
// resync signals; each fetch applies the remarks waiting in the pending
// remark store to friends that have appeared. A friend's presence follows
// the link's presence events in between.
class FriendsController : public AsyncController<QList<Friend>> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<FriendApi> api;
        std::shared_ptr<MessageLink> link;  // may be null: no live updates
        std::shared_ptr<PendingRemarkStore> remarks;
        Clock* clock = nullptr;
        // Told when a quiet reload finds a friend the list did not have (a
        // request accepted elsewhere): the service opened a conversation.
        std::function<void()> onFriendAdded;
    };

    static constexpr qint64 kAutoRefreshIntervalMs = 30'000;

    explicit FriendsController(Deps deps, QObject* parent = nullptr);
    ~FriendsController() override;

    // Loading that keeps the previous list, then the fresh list or an error.
    QCoro::Task<> refresh();
    // A fresh list on success; failures change nothing and report nothing.
    QCoro::Task<> silentRefresh();

    // The friend with this id in the current list, if any.
    const Friend* find(const QString& userId) const;
    // A presence event of the link ({userId, isOnline}; null or missing:
    // hidden): that friend's presence changes, nothing else.
    void applyPresence(const QJsonObject& payload);

protected:
    QCoro::Task<QList<Friend>> build() override;

private:
    QCoro::Task<> autoRefresh(bool force);
    void onConnectionState(bool connected);
    QCoro::Task<QList<Friend>> fetchAndReconcile();

    Deps _deps;
    bool _lastConnected = false;
    std::optional<qint64> _lastAutoRefreshMs;  // none: the first is never held back
    QList<QMetaObject::Connection> _subscriptions;
};

}  // namespace talvek

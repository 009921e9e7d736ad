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
#include "features/chat/message_link.h"

namespace talvek {

class Clock;
class FriendApi;
class MessageLink;
class PendingRemarkStore;
class ReportApi;

// The signed-in user's friend list in the service's order. Reloads quietly
// on friend events, after reconnections and (at most every 30 seconds) on
// resync signals; each fetch applies the remarks waiting in the pending
// remark store to friends that have appeared. A friend's presence follows
// the link's presence events in between.
//
// It also makes the user's changes to people (requests, remarks, deleting,
// blocking, reports) and looks people up. A change runs its own follow-ups
// in this list and the conversation list, and only while this list is
// alive: once a sign-out has dropped it, nothing more is asked of the
// service.
class FriendsController : public AsyncController<QList<Friend>> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<FriendApi> api;
        std::shared_ptr<MessageLink> link;  // may be null: no live updates
        std::shared_ptr<PendingRemarkStore> remarks;
        // Whose pending remarks apply: the signed-in user's.
        UserIdReader currentUserId;
        std::shared_ptr<ReportApi> reports;
        Clock* clock = nullptr;
        // Told when a quiet reload finds a friend the list did not have (a
        // request accepted elsewhere): the service opened a conversation.
        std::function<void()> onFriendAdded;
        // A remark saved here: the conversation list shows it as the title.
        std::function<void(const QString& userId, const QString& remark)> remarkChanged;
        // Reloads the conversation list quietly (the service dropped or
        // opened a conversation).
        std::function<QCoro::Task<>()> reloadConversations;
        // Someone deleted or blocked: the chat with them closes.
        std::function<void(const QString& userId)> friendRemoved;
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

    // One person as the service describes them now; the friend list's
    // record when the service cannot say (none for a stranger).
    QCoro::Task<std::optional<Friend>> profile(QString userId);
    // Users matching a phone number, account number or name; the service's
    // failure reaches the caller.
    QCoro::Task<QList<Friend>> searchUsers(QString keyword);
    // Asks a user to become a friend. A remark (trimmed by the caller) waits
    // until they accept; a quiet reload applies it at once if the service
    // accepted straight away. The service's failure reaches the caller and
    // stores nothing.
    QCoro::Task<> sendRequest(QString userId, std::optional<QString> message, QString remark = {});
    // Saves a remark (empty clears it); the list and the conversation list
    // show it at once. The service's failure reaches the caller.
    QCoro::Task<> setRemark(QString userId, QString remark);
    // Deletes or blocks a friend, then reloads this list and the
    // conversation list and closes the chat with them. The service's
    // failure reaches the caller and changes nothing.
    QCoro::Task<> remove(QString userId);
    QCoro::Task<> block(QString userId);
    // Reports a user; a blank reason is not sent.
    QCoro::Task<> report(QString userId, QString type, QString reason);

protected:
    QCoro::Task<QList<Friend>> build() override;

private:
    QCoro::Task<> autoRefresh(bool force);
    void onConnectionState(bool connected);
    QCoro::Task<QList<Friend>> fetchAndReconcile();
    // What follows a deletion or a block that the service made.
    QCoro::Task<> afterRemoval(QString userId);

    Deps _deps;
    bool _lastConnected = false;
    std::optional<qint64> _lastAutoRefreshMs;  // none: the first is never held back
    QList<QMetaObject::Connection> _subscriptions;
};

}  // namespace talvek

/*
 * Asks the message API for one chat's history in pages, newest and older alike through one
 * coroutine: no message identifier means the newest page, an identifier means the page before it.
 */
#include "features/chat/history_pager.h"

#include "data/api/message_api.h"

namespace talvek {

HistoryPager::HistoryPager(std::shared_ptr<MessageApi> api, ChatKey key, UserIdReader currentUserId)
    : _api(std::move(api)), _key(std::move(key)), _currentUserId(std::move(currentUserId)) {}

QCoro::Task<QList<Message>> HistoryPager::newest(int limit) const {
    return page(std::nullopt, limit);
}

QCoro::Task<QList<Message>> HistoryPager::before(QString lastId, int limit) const {
    return page(std::move(lastId), limit);
}

QCoro::Task<QList<Message>> HistoryPager::page(std::optional<QString> lastId, int limit) const {
    // Copies: the pager may be gone when the answer comes.
    auto api = _api;
    const ChatKey key = _key;
    // An empty reader counts as nobody signed in; calling an empty std::function would throw.
    const std::optional<QString> user = _currentUserId ? _currentUserId() : std::nullopt;
    co_return co_await api->history(key.targetId, user, key.isGroup, lastId, limit);
}

}  // namespace talvek

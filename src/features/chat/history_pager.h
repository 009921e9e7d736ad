#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/message.h"
#include "features/chat/chat_key.h"
#include "features/chat/message_link.h"

namespace talvek {

class MessageApi;

// The pages of one chat's history, newest first as the service gives them,
// asked for as the user signed in at that moment. A small value: a page in
// flight needs nothing of the pager that asked for it.
class HistoryPager {
public:
    HistoryPager(std::shared_ptr<MessageApi> api, ChatKey key, UserIdReader currentUserId);

    // The newest `limit` messages.
    QCoro::Task<QList<Message>> newest(int limit) const;
    // The `limit` messages before the stored message `lastId`.
    QCoro::Task<QList<Message>> before(QString lastId, int limit) const;

private:
    QCoro::Task<QList<Message>> page(std::optional<QString> lastId, int limit) const;

    std::shared_ptr<MessageApi> _api;
    ChatKey _key;
    UserIdReader _currentUserId;
};

}  // namespace talvek

#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async/alive.h"
#include "core/async/clock.h"
#include "core/graph/controller.h"
#include "data/models/conversation.h"
#include "data/models/message.h"
#include "features/chat/deleted_messages.h"
#include "features/chat/message_link.h"

namespace talvek {

class MessageApi;

// One message that the global search found, with what its tile shows.
struct MsgSearchHit {
    Conversation conversation;
    Message message;
    QString preview;
    std::optional<QString> senderName;

    bool operator==(const MsgSearchHit&) const = default;
};

// The "我：", "name：" or bare preview line of a hit.
QString hitLine(const MsgSearchHit& hit);

struct MsgSearchState {
    QString query;
    // A search is waiting for the text to settle or running; the hits are
    // those of an earlier search and are not shown meanwhile.
    bool searching = false;
    // Newest message first.
    QList<MsgSearchHit> hits;

    bool operator==(const MsgSearchState&) const = default;
};

// The message part of the global search. Each change of the text restarts a
// short wait; once the text is still, every conversation of the list is
// searched on the service, a few at a time. A newer text (or clearing it)
// abandons the running search: only the newest one writes its hits.
class MessageSearchController : public StateController<MsgSearchState> {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<QList<Message>>(
        QString targetId, std::optional<QString> myId, bool isGroup, QString keyword)>;
    struct Deps {
        Search search;
        Clock* clock = nullptr;
        UserIdReader currentUserId;
        // The conversation list as it is now, in display order.
        std::function<QList<Conversation>()> conversations;
        // What the user deleted from a conversation (none when not given).
        std::function<DeletedMessages(const Conversation&)> deletedIn;
    };

    static constexpr qint64 kDebounceMs = 350;
    static constexpr int kBatchSize = 6;

    explicit MessageSearchController(Deps deps, QObject* parent = nullptr);

    // Called on every change of the search text; "" clears at once.
    void setQuery(const QString& query);

private:
    // Runs the search of generation `g`; it writes only while `g` is current.
    QCoro::Task<> run(QString query, quint64 g);
    QCoro::Task<QList<MsgSearchHit>> searchOne(Conversation c, std::optional<QString> myId,
                                               QString query);

    Deps _deps;
    Timer _debounce;
    quint64 _generation = 0;
    Alive _alive;
};

}  // namespace talvek

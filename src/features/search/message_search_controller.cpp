/*
 * Turns a changing search text into one list of message hits from many conversations. setQuery
 * marks the state as searching and arms a timer; when it fires, run sends searchOne over the
 * conversation list batch by batch, then sorts and publishes the merged hits. The generation
 * number links the two: setQuery raises it, and a run that finds its own number outdated stops
 * without writing.
 */
#include "features/search/message_search_controller.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/search/search_text.h"

namespace talvek {

// The user's own message is tested first, so even in a group it reads "我：" and not a sender name.
// A group hit without a sender name falls through to the bare preview.
QString hitLine(const MsgSearchHit& hit) {
    if (hit.message.isMine) return QStringLiteral("我：") + hit.preview;
    if (hit.conversation.isGroup && hit.senderName && !hit.senderName->isEmpty())
        return *hit.senderName + QStringLiteral("：") + hit.preview;
    return hit.preview;
}

MessageSearchController::MessageSearchController(Deps deps, QObject* parent)
    : StateController<MsgSearchState>(MsgSearchState{}), _deps(std::move(deps)) {
    setParent(parent);
}

void MessageSearchController::setQuery(const QString& query) {
    const QString q = query.trimmed();
    _debounce.reset();
    // Any new text supersedes the search running now: its hits belong to
    // another query and must never land as the final answer.
    const quint64 g = ++_generation;
    // The generation is already raised here, so a run still in flight cannot refill the cleared
    // state.
    if (q.isEmpty()) {
        setState(MsgSearchState{});
        return;
    }
    MsgSearchState next = state();
    next.query = q;
    next.searching = true;
    setState(std::move(next));
    _debounce =
        _deps.clock->singleShot(kDebounceMs, this, [this, q, g] { detach(run(q, g), lcChat); });
}

QCoro::Task<> MessageSearchController::run(QString query, quint64 g) {
    // Taken before the first suspension and kept in the coroutine frame, so it can still be asked
    // after the controller is gone.
    const auto alive = _alive.token();
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    const QList<Conversation> list =
        _deps.conversations ? _deps.conversations() : QList<Conversation>{};
    QList<MsgSearchHit> hits;
    // With 14 conversations and a batch size of 6 the ranges are 0–5, 6–11 and 12–13.
    for (qsizetype from = 0; from < list.size(); from += kBatchSize) {
        if (g != _generation) co_return;
        const qsizetype to = std::min(list.size(), from + kBatchSize);
        // All calls of a batch are in flight together; their hits join in
        // the batch's order.
        std::vector<QCoro::Task<QList<MsgSearchHit>>> batch;
        batch.reserve(std::size_t(to - from));
        for (qsizetype i = from; i < to; ++i) batch.push_back(searchOne(list[i], me, query));
        for (auto& task : batch) hits.append(co_await std::move(task));
        // Must come before the next look at _generation, which is a member and may not be read
        // once the controller is destroyed.
        if (!alive) co_return;
    }
    if (g != _generation) co_return;
    // Hits with equal times keep the order of the conversation list.
    std::stable_sort(hits.begin(), hits.end(), [](const MsgSearchHit& a, const MsgSearchHit& b) {
        return a.message.createdAtMs > b.message.createdAtMs;
    });
    setState(MsgSearchState{query, false, std::move(hits)});
}

QCoro::Task<QList<MsgSearchHit>> MessageSearchController::searchOne(Conversation c,
                                                                    std::optional<QString> myId,
                                                                    QString query) {
    QList<MsgSearchHit> out;
    QList<Message> found;
    // The call keeps its own copy of the gateway, so it may outlive us.
    const Search search = _deps.search;
    // Read before the co_await: past that point this coroutine uses only its own locals and
    // parameters, no members.
    const DeletedMessages deleted = _deps.deletedIn ? _deps.deletedIn(c) : DeletedMessages();
    try {
        found = co_await search(c.targetId, myId, c.isGroup, query);
    } catch (...) {
        // One conversation that cannot be searched only has no hits.
        qCDebug(lcConversations) << "search of a conversation failed; it has no hits";
        co_return out;
    }
    for (Message& m : found) {
        if (m.isRevoked || deleted.covers(m)) continue;
        MsgSearchHit hit;
        // Preview and sender name are taken from the message before it is moved into the hit.
        hit.preview = searchPreviewOf(m);
        hit.senderName = senderNameFromJson(m.raw);
        hit.message = std::move(m);
        hit.conversation = c;
        out.append(std::move(hit));
    }
    co_return out;
}

}  // namespace talvek

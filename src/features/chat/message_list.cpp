#include "features/chat/message_list.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace talvek {

namespace {

qint64 sortKey(const Message& m) {
    return m.createdAtMs;  // unknown times are the smallest and sort first
}

bool sameTimeBefore(const Message& a, const Message& b) {
    const bool tempA = isTemporaryMessageId(a.id), tempB = isTemporaryMessageId(b.id);
    if (tempA != tempB) return tempB;
    bool numA = false, numB = false;
    const qint64 na = a.id.toLongLong(&numA), nb = b.id.toLongLong(&numB);
    if (numA != numB) return numA;
    if (numA) return na < nb;
    return a.id < b.id;
}

// The list with `change` applied to every message that `matches`, or none
// when no message does: the list is copied only when something changes.
template <typename Matches, typename Change>
std::optional<QList<Message>> changeWhere(const QList<Message>& list, Matches matches,
                                          Change change) {
    const auto first = std::find_if(list.cbegin(), list.cend(), matches);
    if (first == list.cend()) return std::nullopt;
    QList<Message> out = list;
    for (auto it = out.begin() + (first - list.cbegin()); it != out.end(); ++it) {
        if (matches(*it)) change(*it);
    }
    return out;
}

bool timeOrderBefore(const Message& a, const Message& b) {
    const qint64 ka = sortKey(a), kb = sortKey(b);
    if (ka != kb) return ka < kb;
    return sameTimeBefore(a, b);
}

// Where a message belongs in a list in time order: after every message that
// is not after it. A live message is almost always the newest, which the
// last message alone tells.
qsizetype orderedPlace(const QList<Message>& list, const Message& message) {
    if (list.isEmpty() || !timeOrderBefore(message, list.last())) return list.size();
    return std::upper_bound(list.cbegin(), list.cend(), message, timeOrderBefore) - list.cbegin();
}

// Room a list keeps for messages still to come: a few, not the half that
// growing by doubling leaves spare, as a chat keeps its list for long.
qsizetype roomToGrow(qsizetype size) {
    return std::max<qsizetype>(8, size / 8);
}

}  // namespace

bool isStoredMessageId(const QString& id) {
    return !id.isEmpty() && !isTemporaryMessageId(id);
}

void sortByTime(QList<Message>& list) {
    // Keys are read once per message, not once per comparison.
    const qsizetype n = list.size();
    std::vector<qint64> keys(static_cast<std::size_t>(n), 0);
    bool sorted = true;
    for (qsizetype i = 0; i < n; ++i) {
        keys[std::size_t(i)] = sortKey(list[i]);
        if (i > 0 && sorted) {
            const qint64 a = keys[std::size_t(i - 1)], b = keys[std::size_t(i)];
            sorted = a < b || (a == b && !sameTimeBefore(list[i], list[i - 1]));
        }
    }
    if (sorted) return;
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const qint64 ka = keys[std::size_t(a)], kb = keys[std::size_t(b)];
        if (ka != kb) return ka < kb;
        return sameTimeBefore(list[a], list[b]);
    });
    QList<Message> out;
    out.reserve(list.capacity());  // the room it had for new messages stays
    for (qsizetype i : order) out.append(std::move(list[i]));
    list = std::move(out);
}

std::optional<QString> oldestStoredId(const QList<Message>& list) {
    for (const Message& m : list) {
        if (isStoredMessageId(m.id)) return m.id;
    }
    return std::nullopt;
}

std::optional<QString> earliestStoredId(const QList<Message>& list) {
    const Message* earliest = nullptr;
    for (const Message& m : list) {
        if (!isStoredMessageId(m.id)) continue;
        if (!earliest || m.createdAtMs < earliest->createdAtMs) earliest = &m;
    }
    if (!earliest) return std::nullopt;
    return earliest->id;
}

QList<Message> mergePage(const QList<Message>& held, const QList<Message>& page) {
    QList<std::optional<Message>> entries;
    entries.reserve(held.size() + page.size());
    QHash<QString, qsizetype> index;
    index.reserve(held.size() + page.size());
    for (const Message& m : held) {
        if (auto it = index.constFind(m.id); it != index.cend()) {
            entries[*it] = m;
        } else {
            index.insert(m.id, entries.size());
            entries.append(m);
        }
    }
    QSet<QString> pageClientIds;
    for (const Message& m : page) {
        if (!m.clientMessageId().isEmpty()) pageClientIds.insert(m.clientMessageId());
    }
    if (!pageClientIds.isEmpty()) {
        // The stored message supersedes its optimistic copy.
        for (auto it = index.begin(); it != index.end();) {
            std::optional<Message>& slot = entries[it.value()];
            if (isTemporaryMessageId(slot->id) && !slot->clientMessageId().isEmpty() &&
                pageClientIds.contains(slot->clientMessageId())) {
                slot.reset();
                it = index.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Message& m : page) {
        if (auto it = index.constFind(m.id); it != index.cend()) {
            std::optional<Message>& slot = entries[*it];
            const bool read = m.isRead || slot->isRead;  // a receipt seen here is never lost
            slot = m;
            slot->isRead = read;
        } else {
            index.insert(m.id, entries.size());
            entries.append(m);
        }
    }
    QList<Message> merged;
    merged.reserve(index.size() + roomToGrow(0));
    for (auto& slot : entries) {
        if (slot) merged.append(std::move(*slot));
    }
    return merged;
}

QList<Message> upsertMessage(QList<Message> list, const Message& message, bool mayBeHeld) {
    // Searched from the newest: an echo or a repeat is almost always recent,
    // and a long chat's older rows stay untouched (and out of the cache).
    auto lastWhere = [&list](auto matches) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (matches(list[i])) return i;
        }
        return qsizetype(-1);
    };
    qsizetype found = -1;
    if (!message.clientMessageId().isEmpty()) {
        found = lastWhere([&message](const Message& m) {
            return m.clientMessageId() == message.clientMessageId();
        });
    }
    if (found < 0 && mayBeHeld && !isTemporaryMessageId(message.id)) {
        // A repeat almost always carries the same time: the messages of that
        // time are found by their times alone (read in the list itself),
        // before any identifier is compared (each in a string of its own).
        for (qsizetype i = list.size() - 1; i >= 0 && list[i].createdAtMs >= message.createdAtMs;
             --i) {
            if (list[i].createdAtMs == message.createdAtMs && list[i].id == message.id) {
                found = i;
                break;
            }
        }
        if (found < 0)
            found = lastWhere([&message](const Message& m) { return m.id == message.id; });
    }
    if (found >= 0) {
        Message next = message;
        next.isRead = message.isRead || list[found].isRead;
        const bool staysPut = (found == 0 || !timeOrderBefore(next, list[found - 1])) &&
                              (found + 1 == list.size() || !timeOrderBefore(list[found + 1], next));
        if (staysPut) {
            list[found] = std::move(next);
            return list;
        }
        list.removeAt(found);
        list.insert(orderedPlace(list, next), std::move(next));
        return list;
    }
    // The messages move over when no one else holds the list, so nothing
    // but the array is touched.
    const qsizetype at = orderedPlace(list, message);
    if (list.size() < list.capacity() && list.isDetached()) {
        list.insert(at, message);
        return list;
    }
    QList<Message> out;
    out.reserve(list.size() + roomToGrow(list.size()));
    out.append(std::move(list));
    out.insert(at, message);
    return out;
}

quint32 MessageIdFilter::hashOf(const QString& id) {
    const auto h = quint32(qHash(id));
    return h == 0 ? 1 : h;
}

void MessageIdFilter::place(quint32 hash) {
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = hash & mask;
    while (_slots[i] != 0) {
        if (_slots[i] == hash) return;
        i = (i + 1) & mask;
    }
    _slots[i] = hash;
    ++_count;
}

void MessageIdFilter::rebuild(const QList<Message>& list) {
    std::size_t size = 16;
    while (size * 3 < std::size_t(list.size()) * 4) size *= 2;
    _slots.assign(size, 0);
    _count = 0;
    for (const Message& m : list) place(hashOf(m.id));
}

void MessageIdFilter::add(const QString& id) {
    // At most three quarters full (as a rebuild leaves it at most), so that a
    // miss ends within a cache line or two.
    if (_slots.empty() || std::size_t(_count + 1) * 4 > _slots.size() * 3) {
        std::vector<quint32> old = std::exchange(
            _slots, std::vector<quint32>(std::max<std::size_t>(16, _slots.size() * 2), 0));
        _count = 0;
        for (quint32 h : old) {
            if (h != 0) place(h);
        }
    }
    place(hashOf(id));
}

bool MessageIdFilter::mayHold(const QString& id) const {
    if (_slots.empty()) return false;
    const quint32 hash = hashOf(id);
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = hash & mask; _slots[i] != 0; i = (i + 1) & mask) {
        if (_slots[i] == hash) return true;
    }
    return false;
}

std::optional<QList<Message>> settleCopy(const QList<Message>& list, const QString& clientMessageId,
                                         const std::optional<Message>& stored) {
    qsizetype found = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list[i].clientMessageId().isEmpty() && list[i].clientMessageId() == clientMessageId) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        if (!stored) return std::nullopt;
        return upsertMessage(list, *stored);
    }
    QList<Message> out = list;
    if (!stored) {
        out[found] = out[found].copyWith({.sendStatus = SendStatus::sent});
        return out;
    }
    const Message& held = list[found];
    Message next = *stored;
    if (!held.replyContent().isEmpty() && next.replyContent().isEmpty()) {
        next.setReplyToId(held.replyToId());
        next.setReplySenderName(held.replySenderName());
        next.setReplyContent(held.replyContent());
    }
    // The echo may already have been read by the peer.
    next.isRead = next.isRead || held.isRead;
    out[found] = std::move(next);
    return out;
}

std::optional<QList<Message>> failCopy(const QList<Message>& list, const QString& clientMessageId,
                                       const std::optional<QString>& failCode,
                                       const std::optional<QString>& failReason) {
    return changeWhere(
        list,
        [&clientMessageId](const Message& m) {
            return !m.clientMessageId().isEmpty() && m.clientMessageId() == clientMessageId &&
                   isTemporaryMessageId(m.id);
        },
        [&](Message& m) {
            m = m.copyWith(
                {.sendStatus = SendStatus::failed, .failReason = failReason, .failCode = failCode});
        });
}

std::optional<QList<Message>> markDelivered(const QList<Message>& list, const QString& messageId) {
    return changeWhere(
        list, [&messageId](const Message& m) { return m.id == messageId && m.isMine && !m.isRead; },
        [](Message& m) { m.isRead = true; });
}

std::optional<QList<Message>> markRevoked(const QList<Message>& list, const QString& messageId) {
    return changeWhere(
        list, [&messageId](const Message& m) { return m.id == messageId && !m.isRevoked; },
        [](Message& m) { m = m.copyWith({.isRevoked = true}); });
}

std::optional<QList<Message>> withUploadProgress(const QList<Message>& list,
                                                 const QString& clientMessageId, double progress) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Message& m = list[i];
        if (m.clientMessageId().isEmpty() || m.clientMessageId() != clientMessageId) continue;
        if (m.uploadProgress() && *m.uploadProgress() >= progress) return std::nullopt;
        QList<Message> out = list;
        out[i] = m.copyWith({.uploadProgress = progress});
        return out;
    }
    return std::nullopt;
}

}  // namespace talvek

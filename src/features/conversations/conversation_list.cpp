#include "features/conversations/conversation_list.h"

#include <algorithm>
#include <atomic>

namespace talvek {

namespace {

// Rows per chunk: a change copies up to kMax rows and one pointer per chunk,
// so both stay small for lists of a few thousand conversations.
constexpr std::size_t kChunk = 16;
constexpr std::size_t kMin = kChunk / 4;
constexpr std::size_t kMax = kChunk * 2;

quint64 nextVersion() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

}  // namespace

const Conversation& ConversationList::const_iterator::operator*() const {
    return (*_list->_rep->chunks[_chunk])[_offset];
}

ConversationList::const_iterator& ConversationList::const_iterator::operator++() {
    if (++_offset == _list->_rep->chunks[_chunk]->size()) {
        ++_chunk;
        _offset = 0;
    }
    return *this;
}

ConversationList::ConversationList() {
    static const auto empty = std::make_shared<const Rep>();
    _rep = empty;
}

ConversationList::ConversationList(const QList<Conversation>& list) {
    auto rep = std::make_shared<Rep>();
    const std::size_t n = std::size_t(list.size());
    const std::size_t count = (n + kChunk - 1) / kChunk;
    // Even chunks, so that no tiny one sits at the end.
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t from = n * c / count;
        const std::size_t to = n * (c + 1) / count;
        rep->chunks.push_back(std::make_shared<const Chunk>(list.begin() + qsizetype(from),
                                                            list.begin() + qsizetype(to)));
    }
    rep->version = nextVersion();
    rep->membership = rep->version;
    index(*rep);
    _rep = std::move(rep);
}

void ConversationList::index(Rep& rep) {
    rep.starts.resize(rep.chunks.size());
    qsizetype at = 0;
    for (std::size_t c = 0; c < rep.chunks.size(); ++c) {
        rep.starts[c] = at;
        at += qsizetype(rep.chunks[c]->size());
    }
    rep.size = at;
}

std::pair<std::size_t, std::size_t> ConversationList::locate(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < size());
    const auto& starts = _rep->starts;
    const auto it = std::upper_bound(starts.begin(), starts.end(), i);
    const std::size_t chunk = std::size_t(it - starts.begin()) - 1;
    return {chunk, std::size_t(i - starts[chunk])};
}

const Conversation& ConversationList::at(qsizetype i) const {
    const auto [chunk, offset] = locate(i);
    return (*_rep->chunks[chunk])[offset];
}

QList<Conversation> ConversationList::toList() const {
    QList<Conversation> out;
    out.reserve(size());
    for (const Conversation& c : *this) out.append(c);
    return out;
}

// Keeps every chunk between kMin and kMax rows, dropping empty ones. Only
// chunks a change touched are out of bounds, so only they are copied.
void ConversationList::rebalance(std::vector<std::shared_ptr<const Chunk>>& chunks) {
    std::vector<std::shared_ptr<const Chunk>> out;
    out.reserve(chunks.size() + 1);
    auto push = [&out](std::shared_ptr<const Chunk> chunk) {
        if (chunk->size() <= kMax) {
            out.push_back(std::move(chunk));
            return;
        }
        const auto half = chunk->begin() + std::ptrdiff_t(chunk->size() / 2);
        out.push_back(std::make_shared<const Chunk>(chunk->begin(), half));
        out.push_back(std::make_shared<const Chunk>(half, chunk->end()));
    };
    for (auto& chunk : chunks) {
        if (chunk->empty()) continue;
        if (!out.empty() && (chunk->size() < kMin || out.back()->size() < kMin)) {
            auto merged = std::make_shared<Chunk>(*out.back());
            merged->insert(merged->end(), chunk->begin(), chunk->end());
            out.pop_back();
            push(std::move(merged));
        } else {
            push(std::move(chunk));
        }
    }
    chunks = std::move(out);
}

ConversationList ConversationList::withRowMoved(qsizetype from, qsizetype to,
                                                Conversation value) const {
    Q_ASSERT(from >= 0 && from < size() && to >= 0 && to < size());
    auto rep = std::make_shared<Rep>();
    rep->chunks = _rep->chunks;
    const auto [c1, o1] = locate(from);
    auto source = std::make_shared<Chunk>(*rep->chunks[c1]);
    if (from == to) {
        (*source)[o1] = std::move(value);
        rep->chunks[c1] = std::move(source);
    } else {
        source->erase(source->begin() + std::ptrdiff_t(o1));
        rep->chunks[c1] = source;
        // Find `to` in the list without the row: the chunk that ends at or
        // after it takes the row.
        std::size_t c2 = 0;
        std::size_t rest = std::size_t(to);
        while (c2 + 1 < rep->chunks.size() && rest > rep->chunks[c2]->size()) {
            rest -= rep->chunks[c2]->size();
            ++c2;
        }
        std::shared_ptr<Chunk> target =
            c2 == c1 ? source : std::make_shared<Chunk>(*rep->chunks[c2]);
        target->insert(target->begin() + std::ptrdiff_t(rest), std::move(value));
        rep->chunks[c2] = std::move(target);
        rebalance(rep->chunks);
    }
    rep->version = nextVersion();
    rep->membership = _rep->membership;
    rep->edit = {Edit::Kind::moved, _rep->version, from, to};
    index(*rep);
    return ConversationList(std::move(rep));
}

ConversationList ConversationList::withRowRemoved(qsizetype row) const {
    Q_ASSERT(row >= 0 && row < size());
    auto rep = std::make_shared<Rep>();
    rep->chunks = _rep->chunks;
    const auto [chunk, offset] = locate(row);
    auto copy = std::make_shared<Chunk>(*rep->chunks[chunk]);
    copy->erase(copy->begin() + std::ptrdiff_t(offset));
    rep->chunks[chunk] = std::move(copy);
    rebalance(rep->chunks);
    rep->version = nextVersion();
    rep->membership = rep->version;
    rep->edit = {Edit::Kind::removed, _rep->version, row, -1};
    index(*rep);
    return ConversationList(std::move(rep));
}

bool ConversationList::operator==(const ConversationList& o) const {
    if (_rep == o._rep || _rep->version == o._rep->version) return true;
    if (size() != o.size()) return false;
    // Walk both; a chunk both versions share is skipped whole.
    const auto& a = _rep->chunks;
    const auto& b = o._rep->chunks;
    std::size_t ca = 0, oa = 0, cb = 0, ob = 0;
    while (ca < a.size()) {
        if (oa == 0 && ob == 0 && a[ca] == b[cb]) {
            ++ca;
            ++cb;
            continue;
        }
        if ((*a[ca])[oa] != (*b[cb])[ob]) return false;
        if (++oa == a[ca]->size()) {
            ++ca;
            oa = 0;
        }
        if (++ob == b[cb]->size()) {
            ++cb;
            ob = 0;
        }
    }
    return true;
}

}  // namespace talvek

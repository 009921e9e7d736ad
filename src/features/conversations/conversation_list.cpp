#include "features/conversations/conversation_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <tuple>
#include <utility>
#include <vector>

namespace talvek {

namespace {

// Entries per node: a change copies about two nodes per level, each a few
// pointers, and a thousand rows need four levels.
constexpr int kFan = 8;
constexpr int kMinFan = kFan / 2;  // except the root

quint64 nextVersion() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

}  // namespace

struct ConversationList::Node {
    // A row or a node one level lower, with the number of rows it holds and
    // the sort key of its first row, so that searches stay in this node.
    struct Slot {
        Entry entry;
        qsizetype rows = 0;
        SortKey key;
    };

    int height = 0;  // 0: the entries are rows; above, nodes one lower
    int count = 0;
    qsizetype size = 0;  // rows below
    // One more than fits, while a change has not split the node yet.
    std::array<Slot, kFan + 1> cells;

    static const Node* of(const Entry& e) { return static_cast<const Node*>(e.get()); }
    static Slot slotOf(Entry e) {
        const Node* n = of(e);
        const qsizetype rows = n->size;
        const SortKey key = n->cells[0].key;
        return {std::move(e), rows, key};
    }
    static Slot rowSlot(std::shared_ptr<const Conversation> row) {
        const SortKey key = sortKeyOf(*row);
        return {std::move(row), 1, key};
    }
    static Slot rowSlot(std::shared_ptr<const Conversation> row, const SortKey& key) {
        return {std::move(row), 1, key};
    }

    Slot& at(int k) { return cells[std::size_t(k)]; }
    const Slot& at(int k) const { return cells[std::size_t(k)]; }
    const Node* kid(int k) const { return of(at(k).entry); }
    const Conversation* row(int k) const {
        return static_cast<const Conversation*>(at(k).entry.get());
    }

    // The entry holding row i (0 <= i < size) and the row's index below it.
    std::pair<int, qsizetype> find(qsizetype i) const {
        int k = 0;
        while (i >= at(k).rows) i -= at(k++).rows;
        return {k, i};
    }

    // The size again, after the entries changed.
    void seal() {
        size = 0;
        for (int k = 0; k < count; ++k) size += at(k).rows;
    }

    void insert(int where, Slot slot) {
        for (int k = count; k > where; --k) at(k) = std::move(at(k - 1));
        at(where) = std::move(slot);
        ++count;
    }

    void erase(int where) {
        for (int k = where; k + 1 < count; ++k) at(k) = std::move(at(k + 1));
        --count;
        at(count) = Slot{};
    }
};

// One change to the tree. Nodes on the way are copied once; a node this
// change made itself is changed in place (a move removes and inserts along
// paths that meet near the top).
class ConversationList::Editor {
public:
    using Slot = Node::Slot;

    std::shared_ptr<Node> own(const Entry& e) {
        for (const auto& made : _made) {
            if (made.get() == e.get()) return made;
        }
        return remember(std::make_shared<Node>(*Node::of(e)));
    }
    std::shared_ptr<Node> make(int height) {
        auto n = std::make_shared<Node>();
        n->height = height;
        return remember(std::move(n));
    }

    // Row i below `e` replaced by `row`.
    Entry replace(const Entry& e, qsizetype i, Slot row) {
        auto n = own(e);
        if (n->height == 0) {
            n->at(int(i)) = std::move(row);
        } else {
            const auto [k, rest] = n->find(i);
            n->at(k) = Node::slotOf(replace(n->at(k).entry, rest, std::move(row)));
        }
        n->seal();
        return n;
    }

    // `row` put at i below `e` (0 <= i <= size); the second node is the
    // right half when the node had to split.
    std::pair<Entry, Entry> insert(const Entry& e, qsizetype i, Slot row) {
        auto n = own(e);
        if (n->height == 0) {
            n->insert(int(i), std::move(row));
        } else {
            // A row between two entries goes to the end of the left one.
            int k = 0;
            while (k + 1 < n->count && i > n->at(k).rows) i -= n->at(k++).rows;
            auto [kid, split] = insert(n->at(k).entry, i, std::move(row));
            n->at(k) = Node::slotOf(std::move(kid));
            if (split) n->insert(k + 1, Node::slotOf(std::move(split)));
        }
        Entry right;
        if (n->count > kFan) right = splitOff(*n);
        n->seal();
        return {n, right};
    }

    // Row i below `e` taken out; the node may end up below its minimum,
    // which its parent mends.
    Entry remove(const Entry& e, qsizetype i) {
        auto n = own(e);
        if (n->height == 0) {
            n->erase(int(i));
        } else {
            const auto [k, rest] = n->find(i);
            Entry kid = remove(n->at(k).entry, rest);
            const bool low = Node::of(kid)->count < kMinFan;
            n->at(k) = Node::slotOf(std::move(kid));
            if (low && n->count > 1) rebalance(*n, k);
        }
        n->seal();
        return n;
    }

    // A root with a single child gives way to it; an empty one to nothing.
    static Entry collapse(Entry root) {
        while (root && Node::of(root)->height > 0 && Node::of(root)->count == 1)
            root = Entry(Node::of(root)->at(0).entry);
        if (root && Node::of(root)->count == 0) root.reset();
        return root;
    }

    Entry join(Entry left, Entry right) {
        auto root = make(Node::of(left)->height + 1);
        root->insert(0, Node::slotOf(std::move(left)));
        root->insert(1, Node::slotOf(std::move(right)));
        root->seal();
        return root;
    }

private:
    std::shared_ptr<Node> remember(std::shared_ptr<Node> n) {
        _made.push_back(n);
        return n;
    }

    // The upper half of an overfull node, moved to a new node.
    Entry splitOff(Node& n) {
        auto right = make(n.height);
        const int keep = n.count / 2;
        for (int k = keep; k < n.count; ++k)
            right->insert(right->count, std::exchange(n.at(k), {}));
        n.count = keep;
        right->seal();
        return right;
    }

    // Child k of `parent` has too few entries: it takes some from a
    // neighbour, or the two become one.
    void rebalance(Node& parent, int k) {
        const int a = k > 0 ? k - 1 : k;  // the pair (a, a + 1) holds child k
        auto left = own(parent.at(a).entry);
        auto right = own(parent.at(a + 1).entry);
        const int total = left->count + right->count;
        if (total <= kFan) {
            for (int j = 0; j < right->count; ++j)
                left->insert(left->count, std::exchange(right->at(j), {}));
            right->count = 0;
            left->seal();
            parent.at(a) = Node::slotOf(left);
            parent.erase(a + 1);
            return;
        }
        const int want = total / 2;  // entries the left one keeps
        while (left->count > want) {
            right->insert(0, std::exchange(left->at(left->count - 1), {}));
            --left->count;
        }
        while (left->count < want) {
            left->insert(left->count, std::move(right->at(0)));
            right->erase(0);
        }
        left->seal();
        right->seal();
        parent.at(a) = Node::slotOf(left);
        parent.at(a + 1) = Node::slotOf(right);
    }

    std::vector<std::shared_ptr<Node>> _made;
};

ConversationList::SortKey ConversationList::sortKeyOf(const Conversation& c) {
    return {c.isPinned, c.updatedAt ? c.updatedAt->toMSecsSinceEpoch() : 0};
}

int ConversationList::compare(const SortKey& a, const SortKey& b) {
    if (a.pinned != b.pinned) return a.pinned ? -1 : 1;
    if (a.updated != b.updated) return a.updated > b.updated ? -1 : 1;
    return 0;
}

bool ConversationList::listedBefore(const SortKey& a, const SortKey& b) {
    const int order = compare(a, b);
    return order < 0 || (order == 0 && a.tie < b.tie);
}

ConversationList::const_iterator::const_iterator(const ConversationList* list, qsizetype row)
    : _list(list), _row(row) {
    if (row < list->size()) std::tie(_leaf, _offset) = list->locate(row);
}

const ConversationList::SortKey& ConversationList::const_iterator::sortKey() const {
    return _leaf->at(_offset).key;
}

const Conversation& ConversationList::const_iterator::operator*() const {
    return *_leaf->row(_offset);
}

ConversationList::const_iterator& ConversationList::const_iterator::operator++() {
    ++_row;
    if (++_offset == _leaf->count && _row < _list->size())
        std::tie(_leaf, _offset) = _list->locate(_row);
    return *this;
}

ConversationList::ConversationList() {
    static const auto empty = std::make_shared<const Rep>();
    _rep = empty;
}

ConversationList::ConversationList(const QList<Conversation>& list) {
    auto rep = std::make_shared<Rep>();
    // Bottom up, in even nodes so that none starts below its minimum.
    std::vector<Node::Slot> level;
    level.reserve(std::size_t(list.size()));
    for (const Conversation& c : list) {
        SortKey key = sortKeyOf(c);
        key.tie = qint64(level.size());
        level.push_back(Node::rowSlot(std::make_shared<const Conversation>(c), key));
        rep->unread += c.unreadCount;
    }
    int height = 0;
    while (!level.empty() && (height == 0 || level.size() > 1)) {
        const std::size_t n = level.size();
        const std::size_t groups = (n + kFan - 1) / kFan;
        std::vector<Node::Slot> up;
        for (std::size_t g = 0; g < groups; ++g) {
            auto node = std::make_shared<Node>();
            node->height = height;
            for (std::size_t k = n * g / groups; k < n * (g + 1) / groups; ++k)
                node->insert(node->count, std::move(level[k]));
            node->seal();
            up.push_back(Node::slotOf(std::move(node)));
        }
        level = std::move(up);
        ++height;
    }
    if (!level.empty()) rep->root = std::move(level.front().entry);
    rep->size = list.size();
    rep->version = nextVersion();
    rep->membership = rep->version;
    _rep = std::move(rep);
}

std::pair<const ConversationList::Node*, int> ConversationList::locate(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < size());
    const Node* n = Node::of(_rep->root);
    while (n->height > 0) {
        const auto [k, rest] = n->find(i);
        n = n->kid(k);
        i = rest;
    }
    return {n, int(i)};
}

const Conversation& ConversationList::at(qsizetype i) const {
    const auto [leaf, offset] = locate(i);
    return *leaf->row(offset);
}

const ConversationList::SortKey& ConversationList::sortKeyAt(qsizetype i) const {
    const auto [leaf, offset] = locate(i);
    return leaf->at(offset).key;
}

QList<Conversation> ConversationList::toList() const {
    QList<Conversation> out;
    out.reserve(size());
    for (const Conversation& c : *this) out.append(c);
    return out;
}

qsizetype ConversationList::partitionPoint(
    const std::function<bool(const SortKey&)>& before) const {
    if (isEmpty()) return 0;
    const Node* n = Node::of(_rep->root);
    qsizetype base = 0;
    for (;;) {
        // The first entry whose first key is not before. Above the rows, the
        // point lies in the entry just ahead of it (or at that one's end),
        // or at the start of the first.
        int lo = 0, hi = n->count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (before(n->at(mid).key)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (n->height == 0) return base + lo;
        const int k = std::max(lo - 1, 0);
        for (int j = 0; j < k; ++j) base += n->at(j).rows;
        n = n->kid(k);
    }
}

ConversationList ConversationList::withRowMoved(qsizetype from, qsizetype to, Conversation value,
                                                std::optional<SortKey> key) const {
    Q_ASSERT(from >= 0 && from < size() && to >= 0 && to < size());
    auto rep = std::make_shared<Rep>(*_rep);
    rep->unread += value.unreadCount - at(from).unreadCount;
    // Reading a local time's milliseconds costs a time-zone look-up: once.
    if (!key) key = sortKeyOf(value);
    key->tie = tieAt(from, to, *key);
    Node::Slot row = Node::rowSlot(std::make_shared<const Conversation>(std::move(value)), *key);
    Editor editor;
    if (from == to) {
        rep->root = editor.replace(_rep->root, from, std::move(row));
    } else {
        Entry root = editor.remove(_rep->root, from);
        auto [left, right] = editor.insert(root, to, std::move(row));
        rep->root = right ? editor.join(std::move(left), std::move(right)) : std::move(left);
    }
    rep->root = Editor::collapse(std::move(rep->root));
    rep->version = nextVersion();
    rep->edit = {Edit::Kind::moved, _rep->version, from, to};
    return ConversationList(std::move(rep));
}

qint64 ConversationList::tieAt(qsizetype from, qsizetype to, const SortKey& key) const {
    const SortKey& old = sortKeyAt(from);
    // The neighbours at the new place, the row itself left out.
    const qsizetype before = to <= from ? to - 1 : to;
    const qsizetype after = to < from ? to : to + 1;
    const bool joinsBefore = before >= 0 && compare(sortKeyAt(before), key) == 0;
    const bool joinsAfter = after < size() && compare(sortKeyAt(after), key) == 0;
    if (joinsBefore && joinsAfter) {
        // Only a row that keeps its time and place sits inside a run; its old
        // tie lies between its neighbours'.
        const qint64 low = sortKeyAt(before).tie, high = sortKeyAt(after).tie;
        if (low < old.tie && old.tie < high) return old.tie;
        return low + (high - low) / 2;
    }
    if (joinsBefore) return sortKeyAt(before).tie + 1;
    if (joinsAfter) return sortKeyAt(after).tie - 1;
    return old.tie;
}

ConversationList ConversationList::withRowRemoved(qsizetype row) const {
    Q_ASSERT(row >= 0 && row < size());
    auto rep = std::make_shared<Rep>(*_rep);
    rep->unread -= at(row).unreadCount;
    Editor editor;
    rep->root = Editor::collapse(editor.remove(_rep->root, row));
    rep->size = size() - 1;
    rep->version = nextVersion();
    rep->membership = rep->version;
    rep->edit = {Edit::Kind::removed, _rep->version, row, -1};
    return ConversationList(std::move(rep));
}

std::optional<bool> ConversationList::equalByEdit(const ConversationList& o) const {
    const ConversationList* made = this;
    const ConversationList* base = &o;
    if (made->lastEdit().base != base->version()) std::swap(made, base);
    const Edit& edit = made->lastEdit();
    if (edit.base != base->version() || edit.kind != Edit::Kind::moved) return std::nullopt;
    // Rows outside the span of the move are the very same; inside it they
    // differ, unless the moved row passed rows equal to it.
    for (qsizetype k = std::min(edit.from, edit.to); k <= std::max(edit.from, edit.to); ++k) {
        if (made->at(k) != base->at(k)) return false;
    }
    return true;
}

bool ConversationList::operator==(const ConversationList& o) const {
    if (_rep == o._rep || _rep->version == o._rep->version) return true;
    if (size() != o.size()) return false;
    if (const std::optional<bool> equal = equalByEdit(o)) return *equal;
    for (auto a = begin(), b = o.begin(); a != end(); ++a, ++b) {
        if (&*a != &*b && *a != *b) return false;
    }
    return true;
}

}  // namespace talvek

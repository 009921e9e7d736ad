#pragma once

#include <QList>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "data/models/conversation.h"

namespace talvek {

// An immutable list of conversations that shares its storage between
// versions. The rows sit at the bottom of a shallow tree of small nodes (a
// B-tree counted by rows), and a new version made by changing one row copies
// only the nodes on the way to it: a handful of nodes of a few pointers each,
// whether ten or a thousand conversations are listed. Every watcher still
// holds a value that never changes under it.
//
// Each version also says how it was made from the one before, when that was a
// single-row change, so a view can move and repaint that row instead of
// comparing the whole list.
class ConversationList {
    struct Node;
    // A node or a row: the entries of a node are rows at the bottom of the
    // tree and nodes above it.
    using Entry = std::shared_ptr<const void>;

public:
    // How this version came from the version `base`.
    struct Edit {
        enum class Kind { none, moved, removed };
        Kind kind = Kind::none;
        quint64 base = 0;
        // moved: the row at `from` of the base changed and now sits at `to`
        // (an index of this version; it may equal `from`). removed: `from`.
        qsizetype from = -1;
        qsizetype to = -1;
    };

    // Where a conversation sorts in display order: pinned ones first, then
    // the latest update first (none counts as 1970).
    struct SortKey {
        bool pinned = false;
        qint64 updated = 0;  // milliseconds since the epoch
        // Set by the list: increases down each run of rows that sort together,
        // so that every row of a sorted list has a key of its own and one
        // search finds it, however many rows share its time.
        qint64 tie = 0;
        bool operator==(const SortKey&) const = default;
    };
    static SortKey sortKeyOf(const Conversation& c);
    // -1, 0, 1: whether `a` sorts before, with, or after `b` (ties aside).
    static int compare(const SortKey& a, const SortKey& b);
    // Whether a row keyed `a` is listed before one keyed `b` in a sorted list:
    // the display order, then the tie.
    static bool listedBefore(const SortKey& a, const SortKey& b);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Conversation;
        using difference_type = std::ptrdiff_t;
        using pointer = const Conversation*;
        using reference = const Conversation&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return _row == o._row; }
        // The row's sort key, as the list keeps it.
        const SortKey& sortKey() const;

    private:
        friend class ConversationList;
        const_iterator(const ConversationList* list, qsizetype row);
        const ConversationList* _list = nullptr;
        qsizetype _row = 0;
        // The bottom node holding `_row`, and where in it.
        const Node* _leaf = nullptr;
        int _offset = 0;
    };

    ConversationList();
    // A fresh list (a load): a new version with no edit.
    ConversationList(const QList<Conversation>& list);  // NOLINT(google-explicit-constructor)

    qsizetype size() const { return _rep->size; }
    bool isEmpty() const { return _rep->size == 0; }
    const Conversation& at(qsizetype i) const;
    const Conversation& operator[](qsizetype i) const { return at(i); }
    const Conversation& first() const { return at(0); }
    const Conversation& last() const { return at(size() - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    QList<Conversation> toList() const;

    // The number of leading rows for which `before` holds of their sort
    // key, when it holds for a leading run of rows and for none after it (as
    // it does for a key in display order). The nodes keep the keys, so this
    // reads no row.
    qsizetype partitionPoint(const std::function<bool(const SortKey&)>& before) const;

    // Row i's sort key, with its tie, as the list keeps it.
    const SortKey& sortKeyAt(qsizetype i) const;

    // The sum of every row's unread count.
    qint64 unreadTotal() const { return _rep->unread; }

    // The row `from` replaced by `value` and placed at `to`, an index of the
    // result. Copies the few nodes on the way to both places. `key`, when
    // given, is sortKeyOf(value), which the caller may have at hand; its tie
    // is set here, from the row's neighbours at its new place.
    ConversationList withRowMoved(qsizetype from, qsizetype to, Conversation value,
                                  std::optional<SortKey> key = std::nullopt) const;
    ConversationList withRowRemoved(qsizetype row) const;

    // Identity of this version; copies share it.
    quint64 version() const { return _rep->version; }
    // The same while the same conversations are listed (ids, targets and
    // kinds), whatever their order and contents.
    quint64 membership() const { return _rep->membership; }
    const Edit& lastEdit() const { return _rep->edit; }

    bool operator==(const ConversationList& o) const;

private:
    struct Rep {
        Entry root;  // a node, null when empty
        qsizetype size = 0;
        qint64 unread = 0;
        quint64 version = 0;
        quint64 membership = 0;
        Edit edit;
    };
    class Editor;

    explicit ConversationList(std::shared_ptr<const Rep> rep) : _rep(std::move(rep)) {}
    // The bottom node holding row i (0 <= i < size) and the row's place in it.
    std::pair<const Node*, int> locate(qsizetype i) const;
    // The tie of a row keyed `key` moved from `from` to `to`: next to its
    // new neighbours of the same display order.
    qint64 tieAt(qsizetype from, qsizetype to, const SortKey& key) const;
    // Equality of two versions of which one was made from the other by one
    // change; nullopt when neither was.
    std::optional<bool> equalByEdit(const ConversationList& o) const;

    std::shared_ptr<const Rep> _rep;
};

}  // namespace talvek

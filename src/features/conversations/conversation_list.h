#pragma once

#include <QList>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "data/models/conversation.h"

namespace talvek {

// An immutable list of conversations that shares its storage between
// versions: the conversations sit in small chunks, and a new version made by
// changing one row copies only the chunks it touches (and the table of chunk
// pointers). So one incoming message costs about the same with ten or a
// thousand conversations, while every watcher still holds a value that never
// changes under it.
//
// Each version also says how it was made from the one before, when that was a
// single-row change, so a view can move and repaint that row instead of
// comparing the whole list.
class ConversationList {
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
        bool operator==(const const_iterator& o) const {
            return _chunk == o._chunk && _offset == o._offset;
        }

    private:
        friend class ConversationList;
        const_iterator(const ConversationList* list, std::size_t chunk, std::size_t offset)
            : _list(list), _chunk(chunk), _offset(offset) {}
        const ConversationList* _list = nullptr;
        std::size_t _chunk = 0;
        std::size_t _offset = 0;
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
    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, _rep->chunks.size(), 0}; }
    QList<Conversation> toList() const;

    // The row `from` replaced by `value` and placed at `to`, an index of the
    // result. Costs a few chunks, not the whole list.
    ConversationList withRowMoved(qsizetype from, qsizetype to, Conversation value) const;
    ConversationList withRowRemoved(qsizetype row) const;

    // Identity of this version; copies share it.
    quint64 version() const { return _rep->version; }
    // The same while the same conversations are listed (ids, targets and
    // kinds), whatever their order and contents.
    quint64 membership() const { return _rep->membership; }
    const Edit& lastEdit() const { return _rep->edit; }

    bool operator==(const ConversationList& o) const;

private:
    using Chunk = std::vector<Conversation>;
    struct Rep {
        std::vector<std::shared_ptr<const Chunk>> chunks;
        std::vector<qsizetype> starts;  // index of each chunk's first row
        qsizetype size = 0;
        quint64 version = 0;
        quint64 membership = 0;
        Edit edit;
    };
    explicit ConversationList(std::shared_ptr<const Rep> rep) : _rep(std::move(rep)) {}
    // Chunk and offset of row i (0 <= i < size).
    std::pair<std::size_t, std::size_t> locate(qsizetype i) const;
    static void rebalance(std::vector<std::shared_ptr<const Chunk>>& chunks);
    static void index(Rep& rep);

    std::shared_ptr<const Rep> _rep;
};

}  // namespace talvek

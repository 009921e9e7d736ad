/*
 * Turns a versioned conversation list into rows, working out each tile's texts and marks on demand
 * in data(). The setters compare the new value with the stored one and return early when nothing
 * changed, so a caller may push its whole state on every refresh. setConversations picks the
 * narrowest update it can prove correct: one row, contents only, or a full reset. The selection is
 * kept by id rather than by row, and one shared animation drives the tint of both the old and the
 * new selected row.
 */
#include "features/conversations/views/conversation_list_model.h"

#include <QVariantAnimation>

#include "core/utils/official_ids.h"
#include "core/utils/time_format.h"
#include "features/conversations/conversation_preview.h"
#include "shared_ui/count_capsule.h"

namespace talvek {

namespace {

// What a screen reader says after the title: the last message, then the
// marks the tile shows as pictures.
QString spokenDescription(const Conversation& c, const QString& previewLine) {
    QStringList parts;
    // Line breaks and runs of spaces become single spaces, and parts that do not apply are left
    // out. With no preview, 3 unread and a pinned chat, the result is "3条未读，已置顶".
    QString preview = previewLine.simplified();
    if (!preview.isEmpty()) parts << preview;
    if (c.unreadCount > 0) parts << QStringLiteral("%1条未读").arg(c.unreadCount);
    if (c.isPinned) parts << QStringLiteral("已置顶");
    if (c.isMuted) parts << QStringLiteral("消息免打扰");
    return parts.join(QStringLiteral("，"));
}

}  // namespace

QString conversationDisplayTitle(const Conversation& c) {
    // Only a missing title falls back to the id; a title that is set but empty is returned as it
    // is.
    return c.title ? *c.title : c.targetId;
}

ConversationListModel::ConversationListModel(QObject* parent)
    : QAbstractListModel(parent), _anim(new QVariantAnimation(this)) {
    _anim->setDuration(200);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toReal();
        // Ids are turned into rows on every tick because rows can move or vanish while the
        // animation runs; an id without a row is skipped.
        for (const auto& id : {_selected, _fading}) {
            if (!id) continue;
            const int row = rowOf(*id);
            if (row >= 0) emit dataChanged(index(row), index(row), {HighlightRole});
        }
    });
    // Comes only when the animation reaches its end, not when setSelectedId stops it halfway, so a
    // restart does not lose the row that is fading.
    connect(_anim, &QVariantAnimation::finished, this, [this] { _fading.reset(); });
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_list.size());
}

bool ConversationListModel::isOfficial(const Conversation& c) const {
    // A group never counts as official, even if its target id is in the set.
    return !c.isGroup && (isOfficialTalvekId(c.talvekId) || _official.contains(c.targetId));
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _list.size()) return {};
    const Conversation& c = _list[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case TitleRole:
            return conversationDisplayTitle(c);
        case Qt::AccessibleDescriptionRole:
            return spokenDescription(c, conversationPreview(c, _myId, _senders));
        case PreviewRole:
            return conversationPreview(c, _myId, _senders);
        case TimeTextRole:
            // Until setNow has been given a valid time, the system clock is used.
            return c.updatedAt
                       ? formatListTime(c.updatedAt,
                                        _now.isValid() ? _now : QDateTime::currentDateTime())
                       : QString();
        case BadgeTextRole:
            // The capsule and the grey dot exclude each other: with 5 unread, an unmuted chat has
            // the text and no dot, a muted one the dot and an empty text.
            return c.unreadCount > 0 && !c.isMuted ? ui::countText(c.unreadCount) : QString();
        case MutedDotRole:
            return c.unreadCount > 0 && c.isMuted;
        case OfficialRole:
            return isOfficial(c);
        case SelectedRole:
            return _selected && *_selected == c.id;
        case HighlightRole: {
            // The two tints add up to 1: at progress 0.25 the new row has 0.25 and the old one
            // 0.75.
            if (_selected && *_selected == c.id) return _progress;
            if (_fading && *_fading == c.id) return 1.0 - _progress;
            return 0.0;
        }
        default:
            return {};
    }
}

int ConversationListModel::rowOf(const QString& id) const {
    int i = 0;
    for (const Conversation& c : _list) {
        if (c.id == id) return i;
        ++i;
    }
    return -1;
}

void ConversationListModel::setConversations(const ConversationList& list) {
    if (list.version() == _list.version()) return;
    const ConversationList::Edit& edit = list.lastEdit();
    // The recorded edit describes the step from its base version to this list, so it can be
    // replayed only if the base is what the model shows now. A skipped version falls through to
    // the comparisons below.
    if (edit.kind != ConversationList::Edit::Kind::none && edit.base == _list.version()) {
        const int from = int(edit.from);
        if (edit.kind == ConversationList::Edit::Kind::removed) {
            beginRemoveRows({}, from, from);
            _list = list;
            endRemoveRows();
            return;
        }
        const int to = int(edit.to);
        // From row 0 to row 3 Qt is given 4; from 3 to 0 it is given 0. Qt refuses a move onto the
        // same place, so an unmoved row only has its data replaced.
        if (from != to) {
            // Qt counts the destination before the move: below the row it is
            // one further down.
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
            _list = list;
            endMoveRows();
        } else {
            _list = list;
        }
        // The edited row has new contents as well as a new place, so it is repainted where it
        // ended up.
        emit dataChanged(index(to), index(to));
        return;
    }
    if (list.size() == _list.size()) {
        // Same length: most changes are one tile's preview or count; the
        // rows stay and only their contents are repainted.
        bool sameIds = true;
        for (auto a = list.begin(), b = _list.begin(); a != list.end() && sameIds; ++a, ++b)
            sameIds = a->id == b->id;
        if (sameIds) {
            _list = list;
            if (!_list.isEmpty()) emit dataChanged(index(0), index(int(_list.size()) - 1));
            return;
        }
    }
    // The last resort: views lose their selection and current row here, and the caller has to
    // restore them.
    beginResetModel();
    _list = list;
    endResetModel();
}

void ConversationListModel::setSelectedId(const std::optional<QString>& id) {
    // Without this check, each refresh with the same selection would start the tint again from 0.
    if (id == _selected) return;
    _fading = _selected;
    _selected = id;
    _anim->stop();
    _progress = 0;
    _anim->start();
}

void ConversationListModel::setSenders(const QString& myId, const SenderDirectory& senders) {
    if (myId == _myId && senders == _senders) return;
    _myId = myId;
    _senders = senders;
    if (!_list.isEmpty()) emit dataChanged(index(0), index(int(_list.size()) - 1));
}

void ConversationListModel::setOfficialIds(const QSet<QString>& ids) {
    if (ids == _official) return;
    _official = ids;
    if (!_list.isEmpty()) emit dataChanged(index(0), index(int(_list.size()) - 1));
}
}  // namespace talvek

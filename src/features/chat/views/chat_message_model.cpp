/*
 * Presents a chat's state as a flat list, with one header row at index 0 and the messages after it
 * from oldest to newest. The owner pushes a ChatState and a ChatContext in. The messages supply
 * the rows, while the context decides whose name, avatar and side a message gets. A hash from
 * message identifier to row serves the lookups and is rebuilt whenever the set or order of
 * messages changes. Pictures picked for sending are decoded as a state arrives, so that painting
 * finds them ready.
 */
#include "features/chat/views/chat_message_model.h"

#include <utility>

#include "core/utils/time_format.h"
#include "shared_ui/image_cache.h"

namespace talvek {

bool shouldShowTime(const Message* older, const Message& message) {
    if (!message.hasCreatedAt()) return false;
    if (!older || !older->hasCreatedAt()) return true;
    // Integer division drops the remainder: a gap of 299,999 ms counts as 4 minutes and shows no
    // line, 300,000 ms counts as 5 and does. The absolute value lets a neighbour with a later time
    // count too.
    const qint64 minutes = (message.createdAtMs - older->createdAtMs) / 1000 / 60;
    return qAbs(minutes) >= 5;
}

QString previewOf(const Message& message) {
    return messagePreview(message);
}

QString wireTypeOf(MessageType type) {
    return messageTypeToWire(type);
}

QString messageTypeName(MessageType type) {
    switch (type) {
        case MessageType::text:
            return QStringLiteral("text");
        case MessageType::image:
            return QStringLiteral("image");
        case MessageType::sticker:
            return QStringLiteral("sticker");
        case MessageType::voice:
            return QStringLiteral("voice");
        case MessageType::video:
            return QStringLiteral("video");
        case MessageType::file:
            return QStringLiteral("file");
        case MessageType::location:
            return QStringLiteral("location");
        case MessageType::card:
            return QStringLiteral("card");
        case MessageType::system:
            return QStringLiteral("system");
        case MessageType::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

QSizeF mediaDisplaySize(bool isSticker, std::optional<qreal> aspect) {
    if (isSticker) return {120, 120};
    // An unknown, zero or negative ratio falls back to 4:3, which gives 240 x 180. A ratio of 2
    // gives 240 x 120. A ratio of 0.5 would be 480 high, so it is capped to 150 x 300 with its
    // proportions kept.
    const qreal a = aspect && *aspect > 0 ? *aspect : 4.0 / 3.0;
    const qreal h = 240 / a;
    if (h > 300) return {300 * a, 300};
    return {240, h};
}

ChatMessageModel::ChatMessageModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatMessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kHeaderRows + int(_state.messages.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const {
    const Message* m = messageAt(index.row());
    if (!m) return {};
    switch (role) {
        case Qt::DisplayRole:
            return m->content;
        case Qt::UserRole:
            return m->id;
        case Qt::AccessibleTextRole:
            return m->isRevoked ? revokedNotice(*m) : previewOf(*m);
        case Qt::AccessibleDescriptionRole: {
            // Who wrote it and when, as the row shows them to the eye.
            QStringList parts{isOwn(*m) ? QStringLiteral("我") : senderOf(*m).name, timeTextOf(*m)};
            // A message without a name or a time leaves an empty part, which would otherwise be
            // read out as a stray separator.
            parts.removeAll(QString());
            return parts.join(QStringLiteral("，"));
        }
        default:
            return {};
    }
}

const Message* ChatMessageModel::messageAt(int row) const {
    // Row 0 becomes -1 and yields null, so callers can ask for the row above the oldest message
    // without a check of their own.
    const int i = row - kHeaderRows;
    if (i < 0 || i >= _state.messages.size()) return nullptr;
    return &_state.messages[i];
}

const Message* ChatMessageModel::olderOf(int row) const {
    return messageAt(row - 1);
}

int ChatMessageModel::rowOf(const QString& messageId) const {
    const auto it = _rowById.constFind(messageId);
    return it == _rowById.constEnd() ? -1 : *it;
}

bool ChatMessageModel::isOwn(const Message& m) const {
    // The empty check keeps a missing sign-in from matching messages whose sender identifier is
    // empty as well.
    return (!_context.myId.isEmpty() && _context.myId == m.senderId) || m.isMine;
}

bool ChatMessageModel::showsTime(int row) const {
    const Message* m = messageAt(row);
    return m && shouldShowTime(messageAt(row - 1), *m);
}

SenderLook ChatMessageModel::senderOf(const Message& m) const {
    if (isOwn(m)) return {_context.myName, _context.myAvatar};
    if (!_context.isGroup) return {_context.title, _context.peerAvatar};
    return _context.senders.lookOf(m.senderId, m.raw);
}

bool ChatMessageModel::showsSenderName(const Message& m) const {
    return _context.isGroup && !m.isRevoked && !isOwn(m);
}

QString ChatMessageModel::revokedNotice(const Message& m) const {
    if (!_context.myId.isEmpty() && _context.myId == m.senderId) {
        return QStringLiteral("你撤回了一条消息");
    }
    // In a group, who withdrew it; one-to-one it can only be the peer.
    const QString name = _context.isGroup ? senderOf(m).name : QString();
    return (name.isEmpty() ? QStringLiteral("对方") : name) + QStringLiteral("撤回了一条消息");
}

QString ChatMessageModel::timeTextOf(const Message& m) const {
    return _now ? formatMessageTime(m.createdAt(), *_now) : formatMessageTime(m.createdAt());
}

void ChatMessageModel::setContext(const ChatContext& context) {
    // The lists behind it reload often and mostly bring the same people.
    if (context == _context) return;
    _context = context;
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

void ChatMessageModel::setHighlighted(const std::optional<QString>& id) {
    // Both the old and the new row need a repaint. A message that is not loaded has no row and is
    // skipped.
    const std::optional<QString> old = _highlighted;
    _highlighted = id;
    for (const auto& which : {old, id}) {
        if (!which) continue;
        const int row = rowOf(*which);
        if (row >= 0) emit dataChanged(index(row), index(row));
    }
}

void ChatMessageModel::setSelection(bool selecting, const QSet<QString>& selected) {
    _selecting = selecting;
    _selected = selecting ? selected : QSet<QString>();
    // Marks move the rows' contents sideways only: heights stay.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

QImage ChatMessageModel::localImage(const Message& m) const {
    if (m.clientMessageId().isEmpty()) return {};
    return _localImages.value(m.clientMessageId());
}

void ChatMessageModel::decodeLocalImages() {
    // Read-only: the list stays shared with the controller's state.
    for (const Message& m : std::as_const(_state.messages)) {
        if (m.localBytes().isEmpty() || m.clientMessageId().isEmpty()) continue;
        // Decoding is costly and a state arrives often, so a picture already held under its client
        // identifier is left alone.
        if (_localImages.contains(m.clientMessageId())) continue;
        _localImages.insert(m.clientMessageId(), ImageCache::decode(m.localBytes(), 720).image);
    }
}

QList<int> ChatMessageModel::setState(const ChatState& state) {
    const QList<Message>& next = state.messages;
    const QList<Message>& prev = _state.messages;
    // Equal length and equal identifiers in order mean the rows still stand for the same messages,
    // so _rowById stays valid and the reset can be avoided.
    bool sameIds = next.size() == prev.size();
    for (qsizetype i = 0; sameIds && i < next.size(); ++i) sameIds = next[i].id == prev[i].id;
    const bool headerChanged =
        state.hasMore != _state.hasMore || state.loadingMore != _state.loadingMore;
    if (sameIds) {
        QList<int> changed;
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (!(next[i] == prev[i])) changed << int(i) + kHeaderRows;
        }
        // `prev` refers to _state.messages, so the comparison has to be finished before this
        // assignment. The signals come after it because views read the new content when they
        // receive them.
        _state = state;
        decodeLocalImages();
        for (int row : changed) emit dataChanged(index(row), index(row));
        if (headerChanged) {
            emit dataChanged(index(0), index(0));
            changed.prepend(0);
        }
        return changed;
    }
    // The messages and the row map change together between the begin and end of the reset, so a
    // view that asks again afterwards finds them in step.
    beginResetModel();
    _state = state;
    _rowById.clear();
    _rowById.reserve(_state.messages.size());
    for (qsizetype i = 0; i < _state.messages.size(); ++i) {
        _rowById.insert(_state.messages.at(i).id, int(i) + kHeaderRows);
    }
    decodeLocalImages();
    endResetModel();
    // No single row can be named after a reset; callers skip this negative value.
    return {-1};
}

}  // namespace talvek

#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

#include "data/models/message.h"
#include "features/chat/chat_state.h"
#include "features/chat/sender_directory.h"

namespace talvek {

// Whether a time line goes above `message`: when it has a time and the older
// neighbour has none, or the two are at least five whole minutes apart.
bool shouldShowTime(const Message* older, const Message& message);
// What a message reads as in a quote, a preview or a forward.
QString previewOf(const Message& message);
// The type a reply snapshot or forward names.
QString wireTypeOf(MessageType type);

// The size an image or sticker takes in the chat, from its picture's aspect
// ratio (width / height) when known.
QSizeF mediaDisplaySize(bool isSticker, std::optional<qreal> aspect);
// The type's own name, shown for a message without text ("[voice]").
QString messageTypeName(MessageType type);

// Who the chat is with and who is signed in, as the bubbles need them.
struct ChatContext {
    bool isGroup = false;
    QString myId;
    std::optional<QString> myAvatar;
    QString myName = QStringLiteral("我");
    QString targetId;
    std::optional<QString> peerAvatar;
    QString title;
    // Who the other senders of a group are (remarks, member names).
    SenderDirectory senders;

    bool operator==(const ChatContext&) const = default;
};

// The rows of a chat: one row above the oldest message (the older-pages
// ring), then the messages oldest first.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ChatMessageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes the chat's new state; rows are reset only when messages came or
    // went, otherwise the changed rows are repainted in place. Returns the
    // rows whose contents changed (for a relayout), or -1 after a reset.
    QList<int> setState(const ChatState& state);
    const ChatState& state() const { return _state; }
    void setContext(const ChatContext& context);
    const ChatContext& context() const { return _context; }

    static constexpr int kHeaderRows = 1;
    int messageCount() const { return int(_state.messages.size()); }
    // The message of a row, or null for the header row.
    const Message* messageAt(int row) const;
    const Message* olderOf(int row) const;
    int rowOf(const QString& messageId) const;
    bool isOwn(const Message& m) const;
    bool showsTime(int row) const;
    // Who wrote the message, as its avatar and name show them: the signed-in
    // user, the peer of a one-to-one chat, or a group's sender as the chat
    // knows them.
    SenderLook senderOf(const Message& m) const;
    // Others' messages in a group carry their sender's name above them.
    bool showsSenderName(const Message& m) const;
    // What a withdrawn message reads in place of its bubble.
    QString revokedNotice(const Message& m) const;
    // The message's time as its time line writes it.
    QString timeTextOf(const Message& m) const;
    // "Now" of the time texts (the view's clock); the system's until set.
    void setNow(const QDateTime& now) { _now = now; }

    void setHighlighted(const std::optional<QString>& id);
    const std::optional<QString>& highlighted() const { return _highlighted; }

    // Multi-select: every row shows a check mark, filled for the chosen.
    void setSelection(bool selecting, const QSet<QString>& selected);
    bool selecting() const { return _selecting; }
    bool isSelected(const QString& id) const { return _selected.contains(id); }

    // Pictures picked for sending, decoded once and kept by their client
    // message identifier, so the bubble does not flicker when the stored
    // copy (without the bytes) replaces the local one.
    QImage localImage(const Message& m) const;

private:
    void decodeLocalImages();

    ChatState _state;
    ChatContext _context;
    std::optional<QDateTime> _now;
    std::optional<QString> _highlighted;
    bool _selecting = false;
    QSet<QString> _selected;
    QHash<QString, int> _rowById;
    QHash<QString, QImage> _localImages;  // by clientMessageId
};

}  // namespace talvek

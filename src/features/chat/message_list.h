#pragma once

// The list operations of a chat, as pure functions over its messages: no
// service, no state of their own. A function that may find nothing to change
// returns no list in that case, so the caller publishes nothing. Beside them,
// the filter of identifiers a chat keeps to skip searching its list.

#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "data/models/message.h"

namespace talvek {

// Whether the identifier is one the service gave (not a local copy's).
bool isStoredMessageId(const QString& id);

// Oldest first. Messages of the same millisecond: stored ones by their
// (numeric) identifier, which follows the order of sending, then local
// copies in the order they were made. The list keeps its capacity.
void sortByTime(QList<Message>& list);

// The first stored message's identifier, for paging back from it.
std::optional<QString> oldestStoredId(const QList<Message>& list);
// The stored message of the earliest time in a list of any order (a page
// comes newest first), for paging back from it; the first of equal times.
std::optional<QString> earliestStoredId(const QList<Message>& list);

// A page of the service merged into what is held: one entry per identifier
// (the page's version, but a receipt seen here is never lost), and a local
// copy goes when the page holds its stored message. Unsorted, with room for
// a few messages to come.
QList<Message> mergePage(const QList<Message>& held, const QList<Message>& page);

// The message in place of the one with the same client identifier (or the
// same stored identifier), else added. A receipt seen here is kept. A list
// in time order stays in time order. `mayBeHeld` false says that no message
// of the list has the message's identifier, so the list is not searched for
// it (the client identifier still is).
QList<Message> upsertMessage(QList<Message> list, const Message& message, bool mayBeHeld = true);

// The identifiers of a chat's messages, kept as 32-bit hashes in one small
// table (a few bytes per message where a string set costs tens): a "no" is
// certain, a "maybe" is checked against the messages. It may still hold
// identifiers the list has lost, never miss one the list has.
class MessageIdFilter {
public:
    void rebuild(const QList<Message>& list);
    void add(const QString& id);
    bool mayHold(const QString& id) const;

private:
    static quint32 hashOf(const QString& id);
    void place(quint32 hash);

    std::vector<quint32> _slots;  // open addressing; 0 is an empty slot
    qsizetype _count = 0;
};

// A send's answer: the local copy becomes the stored message (keeping the
// quote shown and a receipt already seen), or, without a stored message, is
// marked sent. Without the copy, the stored message is upserted.
std::optional<QList<Message>> settleCopy(const QList<Message>& list, const QString& clientMessageId,
                                         const std::optional<Message>& stored);

// A failed send: only a copy still waiting is marked failed (when the echo
// is already here, the service has stored it).
std::optional<QList<Message>> failCopy(const QList<Message>& list, const QString& clientMessageId,
                                       const std::optional<QString>& failCode,
                                       const std::optional<QString>& failReason);

// The peer received one of my messages.
std::optional<QList<Message>> markDelivered(const QList<Message>& list, const QString& messageId);
std::optional<QList<Message>> markRevoked(const QList<Message>& list, const QString& messageId);

// An upload's progress (0..1) on its copy; it never goes back.
std::optional<QList<Message>> withUploadProgress(const QList<Message>& list,
                                                 const QString& clientMessageId, double progress);

}  // namespace talvek

#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "data/models/message.h"
#include "features/chat/chat_key.h"
#include "features/chat/message_link.h"

namespace talvek {

class PreferenceStore;

// The messages the user deleted from one chat. Deleting is local (the
// service keeps the message), so every page and event that would bring one
// back is filtered through this. Kept in the instance's preferences for the
// signed-in account, one identifier list per chat, so a deletion holds
// across chat switches, reloads and restarts of this copy of the program.
//
// The lists are bounded: a chat keeps its latest kPerChatCap deletions
// (older ones lie far back in the history, where paging rarely goes), and
// clearing a chat drops its list, since the service returns none of those
// messages again.
class DeletedMessages {
public:
    // The account's lists: this prefix and its user id; a JSON object from
    // conversation key ("private_" / "group_" + id) to identifier list.
    static constexpr const char* kKeyPrefix = "deleted_messages_";
    static constexpr qsizetype kPerChatCap = 500;

    // Kept in memory only (tests).
    DeletedMessages() = default;
    // Kept for the account `account` reads (the signed-in user); until it
    // names one (a sign-in whose profile is still loading), in memory.
    DeletedMessages(std::shared_ptr<PreferenceStore> prefs, UserIdReader account, ChatKey chat);

    // Whether the message was deleted, or is the stored form of a local copy
    // that was deleted while it was being sent.
    bool covers(const Message& message) const;
    bool contains(const QString& id) const;

    // Remembers deletions and writes them through.
    void add(const QList<QString>& ids);
    // The chat was cleared at the service: nothing deleted can come back.
    void forgetAll();

private:
    // Reads the account's stored list once the account is known.
    void bind() const;
    // Drops the oldest deletions beyond the cap.
    void keepLatest() const;
    void save() const;

    std::shared_ptr<PreferenceStore> _prefs;
    UserIdReader _account;
    QString _chatKey;
    mutable QString _key;        // the account's preference key; empty: not bound
    mutable QStringList _order;  // oldest deletion first, for the cap
    mutable QSet<QString> _ids;
};

}  // namespace talvek

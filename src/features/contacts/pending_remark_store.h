#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace talvek {

class PreferenceStore;

// Remarks typed while sending a friend request, waiting for the other user
// to accept: a request cannot carry a remark for the sender's own address
// book, so the friend list applies it once that user shows up as a friend.
// Kept in the instance's preferences, apart for each signed-in account (the
// remark belongs to the address book of whoever sent the request); it
// outlives sign-outs.
class PendingRemarkStore {
public:
    // Where an account's remarks are kept: this prefix and its user id.
    static constexpr const char* kKeyPrefix = "pending_friend_remarks_";
    // Where remarks were kept before they were apart per account. Whose they
    // were is unknown, so they are dropped when the store is first made.
    static constexpr const char* kUnownedKey = "pending_friend_remarks";

    explicit PendingRemarkStore(std::shared_ptr<PreferenceStore> prefs);
    virtual ~PendingRemarkStore() = default;

    static QString keyFor(const QString& account);

    // User id to remark, of `account` (a signed-in user's id); empty when
    // nothing is stored, the stored text is damaged or there is no account.
    QMap<QString, QString> all(const QString& account) const;
    // Stores or replaces the remark for one user.
    void put(const QString& account, const QString& userId, const QString& remark);
    // Drops one user's entry; writes only when it was there.
    void remove(const QString& account, const QString& userId);

private:
    void write(const QString& account, const QMap<QString, QString>& map);

    std::shared_ptr<PreferenceStore> _prefs;
};

}  // namespace talvek

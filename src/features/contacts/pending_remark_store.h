#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace talvek {

class PreferenceStore;

// Remarks typed while sending a friend request, waiting for the other user
// to accept: a request cannot carry a remark for the sender's own address
// book, so the friend list applies it once that user shows up as a friend.
// Kept in the instance's preferences; it outlives sign-outs.
class PendingRemarkStore {
public:
    static constexpr const char* kKey = "pending_friend_remarks";

    explicit PendingRemarkStore(std::shared_ptr<PreferenceStore> prefs);
    virtual ~PendingRemarkStore() = default;

    // User id to remark; empty when nothing is stored or the stored text is
    // damaged.
    QMap<QString, QString> all() const;
    // Stores or replaces the remark for one user.
    void put(const QString& userId, const QString& remark);
    // Drops one user's entry; writes only when it was there.
    void remove(const QString& userId);

private:
    void write(const QMap<QString, QString>& map);

    std::shared_ptr<PreferenceStore> _prefs;
};

}  // namespace talvek

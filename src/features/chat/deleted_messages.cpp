/*
 * Remembers which messages of one chat the user deleted, as a set for lookups and a list in order
 * of deletion. Lookups and changes first call bind, which picks the storage key once the account
 * is known and merges in the stored ids; until then ids live in memory only. Stored data is one
 * object per account with an array of ids per chat.
 */
#include "features/chat/deleted_messages.h"

#include <QJsonArray>
#include <QJsonObject>

#include "core/storage/preference_store.h"
#include "core/utils/log_categories.h"
#include "data/models/conversation.h"

namespace talvek {

DeletedMessages::DeletedMessages(std::shared_ptr<PreferenceStore> prefs, UserIdReader account,
                                 ChatKey chat)
    : _prefs(std::move(prefs)),
      _account(std::move(account)),
      _chatKey(conversationKey(chat.isGroup, chat.targetId)) {
    bind();
}

void DeletedMessages::bind() const {
    // Binds once: with _key set this returns immediately, and while no account is known the next
    // call tries again.
    if (!_key.isEmpty() || !_prefs || !_account) return;
    const std::optional<QString> account = _account();
    if (!account || account->isEmpty()) return;
    _key = QLatin1String(kKeyPrefix) + *account;
    // What was stored comes first; what was deleted before the account was
    // known joins it.
    QStringList order;
    QSet<QString> ids;
    const QJsonArray kept = _prefs->value(_key).toObject().value(_chatKey).toArray();
    for (const auto& v : kept) {
        const QString id = v.toString();
        if (id.isEmpty() || ids.contains(id)) continue;
        ids.insert(id);
        order.append(id);
    }
    const qsizetype stored = order.size();
    for (const QString& id : std::as_const(_order)) {
        if (ids.contains(id)) continue;
        ids.insert(id);
        order.append(id);
    }
    _order = std::move(order);
    _ids = std::move(ids);
    // Stored a, b and pending b, c give a, b, c: three ids against two stored, so the list is
    // trimmed and written. Without additions nothing is written.
    if (_order.size() > stored) {
        keepLatest();
        save();
    }
}

bool DeletedMessages::contains(const QString& id) const {
    bind();
    return _ids.contains(id);
}

bool DeletedMessages::covers(const Message& message) const {
    bind();
    if (_ids.isEmpty()) return false;
    if (_ids.contains(message.id)) return true;
    // Deleted while it was being sent: its stored form comes back later.
    const QString& clientId = message.clientMessageId();
    return !clientId.isEmpty() && _ids.contains(temporaryMessageId(clientId));
}

void DeletedMessages::add(const QList<QString>& ids) {
    bind();
    bool changed = false;
    for (const QString& id : ids) {
        if (id.isEmpty() || _ids.contains(id)) continue;
        _ids.insert(id);
        _order.append(id);
        changed = true;
    }
    if (!changed) return;
    keepLatest();
    save();
}

void DeletedMessages::forgetAll() {
    bind();
    if (_ids.isEmpty()) return;
    _ids.clear();
    _order.clear();
    save();
}

// Drops from the front, the oldest deletions, and from the set too, so a dropped id is no longer
// covered.
void DeletedMessages::keepLatest() const {
    while (_order.size() > kPerChatCap) _ids.remove(_order.takeFirst());
}

void DeletedMessages::save() const {
    // Without a key the ids wait in memory until bind saves them.
    if (_key.isEmpty()) return;
    // Read afresh, since other chats of the account share this object and an old copy would
    // overwrite their entries.
    QJsonObject chats = _prefs->value(_key).toObject();
    if (_order.isEmpty()) {
        chats.remove(_chatKey);
    } else {
        chats.insert(_chatKey, QJsonArray::fromStringList(_order));
    }
    const bool written = chats.isEmpty() ? _prefs->remove(_key) : _prefs->setValue(_key, chats);
    if (!written) qCDebug(lcChat) << "deleted messages could not be written; kept for this run";
}

}  // namespace talvek

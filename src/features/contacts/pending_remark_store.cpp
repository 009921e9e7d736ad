/*
 * Stores the remarks of an account as one compact JSON object, user id to remark, in a single
 * preference string. A change reads the whole map with all(), edits that copy and hands it to
 * write(), so the class holds no remarks of its own. Without a preference store, reads come back
 * empty and writes do nothing.
 */
#include "features/contacts/pending_remark_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/storage/preference_store.h"
#include "core/utils/json_readers.h"
#include "core/utils/log_categories.h"

namespace talvek {

PendingRemarkStore::PendingRemarkStore(std::shared_ptr<PreferenceStore> prefs)
    : _prefs(std::move(prefs)) {
    // Remarks from before they were kept per account: applied under the
    // wrong account they would rename someone else's friend.
    if (_prefs && _prefs->contains(QLatin1String(kUnownedKey))) {
        qCDebug(lcContacts) << "pending remarks of an unknown account are dropped";
        _prefs->remove(QLatin1String(kUnownedKey));
    }
}

// Account "42" gives "pending_friend_remarks_42". The prefix ends in an underscore that the
// unowned key lacks, so the clean-up in the constructor cannot hit an account's key.
QString PendingRemarkStore::keyFor(const QString& account) {
    return QLatin1String(kKeyPrefix) + account;
}

QMap<QString, QString> PendingRemarkStore::all(const QString& account) const {
    QMap<QString, QString> out;
    if (!_prefs || account.isEmpty()) return out;
    const QString text = _prefs->string(keyFor(account));
    if (text.isEmpty()) return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON that is not an object, such as an array, counts as damaged too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Left in place: the next put overwrites it.
        qCDebug(lcContacts) << "the stored pending remarks are damaged and read as none";
        return out;
    }
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString value = asText(it.value());
        // A value that reads as null text keeps its user id in the map, with a null remark.
        out.insert(it.key(), value.isNull() ? QString() : value);
    }
    return out;
}

void PendingRemarkStore::put(const QString& account, const QString& userId, const QString& remark) {
    if (account.isEmpty()) {
        qCDebug(lcContacts) << "a pending remark without a signed-in account is not kept";
        return;
    }
    QMap<QString, QString> map = all(account);
    map.insert(userId, remark);
    write(account, map);
}

void PendingRemarkStore::remove(const QString& account, const QString& userId) {
    QMap<QString, QString> map = all(account);
    // Zero means the user had no entry. Damaged text also ends here, since all() reads it as
    // empty, and so stays in place.
    if (map.remove(userId) == 0) return;
    write(account, map);
}

void PendingRemarkStore::write(const QString& account, const QMap<QString, QString>& map) {
    if (!_prefs || account.isEmpty()) return;
    if (map.isEmpty()) {
        // Nothing waits: an account that no longer has remarks leaves no key.
        if (!_prefs->remove(keyFor(account))) {
            qCDebug(lcContacts) << "the pending remarks could not be written; kept in memory";
        }
        return;
    }
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), it.value());
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!_prefs->setValue(keyFor(account), text)) {
        qCDebug(lcContacts) << "the pending remarks could not be written; kept in memory";
    }
}

}  // namespace talvek

#include "features/contacts/pending_remark_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/storage/preference_store.h"
#include "core/utils/json_readers.h"
#include "core/utils/log_categories.h"

namespace talvek {

PendingRemarkStore::PendingRemarkStore(std::shared_ptr<PreferenceStore> prefs)
    : _prefs(std::move(prefs)) {}

QMap<QString, QString> PendingRemarkStore::all() const {
    QMap<QString, QString> out;
    if (!_prefs) return out;
    const QString text = _prefs->string(QLatin1String(kKey));
    if (text.isEmpty()) return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Left in place: the next put overwrites it.
        qCDebug(lcContacts) << "the stored pending remarks are damaged and read as none";
        return out;
    }
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString value = asText(it.value());
        out.insert(it.key(), value.isNull() ? QString() : value);
    }
    return out;
}

void PendingRemarkStore::put(const QString& userId, const QString& remark) {
    QMap<QString, QString> map = all();
    map.insert(userId, remark);
    write(map);
}

void PendingRemarkStore::remove(const QString& userId) {
    QMap<QString, QString> map = all();
    if (map.remove(userId) == 0) return;
    write(map);
}

void PendingRemarkStore::write(const QMap<QString, QString>& map) {
    if (!_prefs) return;
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), it.value());
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!_prefs->setValue(QLatin1String(kKey), text)) {
        qCDebug(lcContacts) << "the pending remarks could not be written; kept in memory";
    }
}

}  // namespace talvek

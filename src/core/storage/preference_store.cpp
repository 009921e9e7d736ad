#include "core/storage/preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace talvek {

std::shared_ptr<PreferenceStore> PreferenceStore::open(const QString& dir) {
    std::shared_ptr<PreferenceStore> store(new PreferenceStore);
    store->_dir = dir;
    QDir().mkpath(dir);
    QFile file(store->filePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return store;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.trimmed().isEmpty()) return store;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        store->_data = doc.object();
    } else {
        // Keep the damaged file for inspection and start afresh.
        const QString aside = store->filePath() + QStringLiteral(".corrupt-") +
                              QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(store->filePath(), aside);
    }
    return store;
}

std::shared_ptr<PreferenceStore> PreferenceStore::inMemory(QJsonObject initial) {
    std::shared_ptr<PreferenceStore> store(new PreferenceStore);
    store->_data = std::move(initial);
    return store;
}

QString PreferenceStore::filePath() const {
    return _dir.isEmpty() ? QString() : QDir(_dir).filePath(QString::fromLatin1(kFileName));
}

QString PreferenceStore::string(const QString& key) const {
    const QJsonValue v = _data.value(key);
    return v.isString() ? v.toString() : QString();
}

bool PreferenceStore::setValue(const QString& key, const QJsonValue& value) {
    _data.insert(key, value);
    return save();
}

bool PreferenceStore::remove(const QString& key) {
    if (!_data.contains(key)) return true;
    _data.remove(key);
    return save();
}

bool PreferenceStore::save() {
    if (_dir.isEmpty()) return true;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(_data).toJson(QJsonDocument::Indented));
    return file.commit();
}

}  // namespace talvek

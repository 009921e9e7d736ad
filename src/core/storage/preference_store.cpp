/*
 * Keeps preferences as one JSON object in memory and writes the whole object back after each
 * change. open() decides whether the file may be replaced: an absent or blank one starts empty, a
 * damaged one is renamed first, and one that cannot be read or renamed sets _fileUnreadable, which
 * makes save() refuse to write for the rest of the run.
 */
#include "core/storage/preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include "core/utils/log_categories.h"

namespace talvek {

namespace {
const char* const kKeptInMemory =
    "this run keeps its changes in memory and leaves the file as it is";
}  // namespace

std::shared_ptr<PreferenceStore> PreferenceStore::open(const QString& dir) {
    std::shared_ptr<PreferenceStore> store(new PreferenceStore);
    store->_dir = dir;
    QDir().mkpath(dir);
    const QString path = store->filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a file that is not there starts the store afresh.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return store;
        qCWarning(lcNetwork).noquote()
            << "the preferences file" << path
            << QStringLiteral("cannot be read (%1);").arg(file.errorString()) << kKeptInMemory;
        store->_fileUnreadable = true;
        return store;
    }
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own, so a partial read shows only here. Unchecked,
    // the cut-off text would fail to parse and a good file would be set aside as damaged. The
    // error is taken before close(), which can reset it.
    const bool readFailed = file.error() != QFileDevice::NoError;
    const QString readError = file.errorString();
    file.close();
    if (readFailed) {
        qCWarning(lcNetwork).noquote()
            << "the preferences file" << path
            << QStringLiteral("could not be read through (%1);").arg(readError) << kKeptInMemory;
        store->_fileUnreadable = true;
        return store;
    }
    if (bytes.trimmed().isEmpty()) return store;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        store->_data = doc.object();
        return store;
    }
    // Keep the damaged file for inspection and start afresh.
    const QString aside =
        path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(path, aside)) {
        // It could not be set aside: writing would destroy it.
        qCWarning(lcNetwork).noquote()
            << "the damaged preferences file" << path
            << "could not be set aside; this run keeps its changes in memory";
        store->_fileUnreadable = true;
    }
    return store;
}

std::shared_ptr<PreferenceStore> PreferenceStore::inMemory(QJsonObject initial) {
    std::shared_ptr<PreferenceStore> store(new PreferenceStore);
    store->_data = std::move(initial);
    return store;
}

QString PreferenceStore::filePath() const {
    // An empty directory marks a store that lives in memory only.
    return _dir.isEmpty() ? QString() : QDir(_dir).filePath(QString::fromLatin1(kFileName));
}

QString PreferenceStore::string(const QString& key) const {
    const QJsonValue v = _data.value(key);
    return v.isString() ? v.toString() : QString();
}

bool PreferenceStore::setValue(const QString& key, const QJsonValue& value) {
    // The new value stays in memory even when saving fails; false means only that it did not reach
    // the disk.
    _data.insert(key, value);
    return save();
}

bool PreferenceStore::remove(const QString& key) {
    // Nothing would change, so the file is not rewritten and the call succeeds.
    if (!_data.contains(key)) return true;
    _data.remove(key);
    return save();
}

bool PreferenceStore::save() {
    if (_dir.isEmpty()) return true;
    if (_fileUnreadable) return false;
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so an interrupted
    // save leaves the previous preferences whole. A failed write also surfaces there, which is why
    // write() is not checked.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Restricted to the owner before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(_data).toJson(QJsonDocument::Indented));
    return file.commit();
}

}  // namespace talvek

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>

namespace talvek {

class SecretProtector;

// The key-value preference store: one JSON object kept in `preferences.json`
// inside the directory it is opened on (the application-support directory or
// an instance slot). Read once at open; every change rewrites the file
// atomically, so a crash never leaves half a file.
class PreferenceStore {
public:
    static constexpr const char* kFileName = "preferences.json";

    // Opens the store on `dir` (created when missing). Only a missing (or
    // empty) file starts empty. A file that cannot be parsed is moved aside
    // as preferences.json.corrupt-<time> and the store starts empty. A file
    // that is there but cannot be read (no permission, held by another
    // program) is never written over: this run keeps its changes in memory
    // only, and the next start reads the file again.
    static std::shared_ptr<PreferenceStore> open(const QString& dir);
    // A store that lives only in memory (tests, or no writable directory).
    static std::shared_ptr<PreferenceStore> inMemory(QJsonObject initial = {});

    QString directory() const { return _dir; }
    QString filePath() const;
    // Whether changes reach the file (false: the file could not be read at
    // open, and this run keeps to memory).
    bool writesThrough() const { return !_dir.isEmpty() && !_fileUnreadable; }

    bool contains(const QString& key) const { return _data.contains(key); }
    QJsonValue value(const QString& key) const { return _data.value(key); }
    // The text stored under `key`, or a null QString when missing or not text.
    QString string(const QString& key) const;
    QStringList keys() const { return _data.keys(); }

    // Each change is written through at once. Returns false when the file
    // could not be (or must not be) written; the value is kept in memory
    // regardless.
    bool setValue(const QString& key, const QJsonValue& value);
    bool remove(const QString& key);

    // The protector of the secrets kept in this store (the session tokens),
    // attached by main() once the master key is loaded. Null: secrets cannot
    // be protected and are not written to the file.
    void setSecretProtector(std::shared_ptr<SecretProtector> protector) {
        _secretProtector = std::move(protector);
    }
    std::shared_ptr<SecretProtector> secretProtector() const { return _secretProtector; }

private:
    PreferenceStore() = default;
    bool save();

    QString _dir;  // empty: in memory only
    // The file is there but could not be read: writing would replace what
    // it holds (tokens, settings, remarks) with this run's partial view.
    bool _fileUnreadable = false;
    QJsonObject _data;
    std::shared_ptr<SecretProtector> _secretProtector;
};

}  // namespace talvek

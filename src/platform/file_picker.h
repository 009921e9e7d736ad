#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace talvek {

// A file the user chose, read whole.
struct PickedFile {
    QString name;  // file name without its folder
    QByteArray bytes;
};

// The platform's open and save dialogs. A cancelled dialog yields an empty
// list or none.
class FilePicker {
public:
    enum class Kind {
        images,  // picture files, several at once
        video,   // one video file
        any,     // one file of any kind
    };
    virtual ~FilePicker() = default;
    virtual QCoro::Task<QList<PickedFile>> pick(Kind kind, QWidget* parent) = 0;
    // Asks where to save a file, proposing `proposedName`; the chosen path.
    // Nothing is written here. (No dialog by default.)
    virtual QCoro::Task<std::optional<QString>> saveFileName(QString title, QString proposedName,
                                                             QWidget* parent) {
        Q_UNUSED(title);
        Q_UNUSED(proposedName);
        Q_UNUSED(parent);
        co_return std::nullopt;
    }
};

// Picks nothing (where no dialog can be shown).
class NullFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pick(Kind, QWidget*) override { co_return QList<PickedFile>{}; }
};

}  // namespace talvek

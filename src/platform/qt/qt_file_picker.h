#pragma once

#include <QString>

#include <functional>

#include "platform/file_picker.h"

namespace talvek {

// Where a file dialog opens: the folder last saved to (save dialogs only)
// while it is still there, else the user's Pictures folder, else home;
// never the program's working directory.
struct FileDialogFolders {
    QString lastSaved;
    QString pictures;
    QString home;
};
QString fileDialogStartFolder(const FileDialogFolders& folders, bool saving,
                              const std::function<bool(const QString&)>& isFolder);

// Open dialogs through QFileDialog, shown window-modal and awaited without a
// nested event loop. The save dialog remembers the folder last saved to
// for as long as the program runs.
class QtFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pick(Kind kind, QWidget* parent) override;
    QCoro::Task<std::optional<QString>> saveFileName(QString title, QString proposedName,
                                                     QWidget* parent) override;

private:
    QString startFolder(bool saving) const;

    QString _lastSaved;
};

}  // namespace talvek

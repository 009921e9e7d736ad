/*
 * Runs Qt's file dialogs window-modal and turns the user's answer into file contents (open) or a
 * path (save). Both coroutines take the same route: create the dialog, set its start folder, open
 * it, suspend until it has finished, read the selection and schedule the dialog's deletion. The
 * folder of the last accepted save is the one piece of state kept between calls; the save route
 * writes it, and open dialogs ignore it.
 */
#include "platform/qt/qt_file_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace talvek {

QString fileDialogStartFolder(const FileDialogFolders& folders, bool saving,
                              const std::function<bool(const QString&)>& isFolder) {
    // Tried in order, and the first existing folder wins. For an open dialog the first slot is
    // empty and therefore skipped; for a save dialog whose last folder has since been removed, the
    // Pictures folder is next.
    const QString candidates[] = {saving ? folders.lastSaved : QString(), folders.pictures,
                                  folders.home};
    for (const QString& folder : candidates) {
        if (!folder.isEmpty() && isFolder(folder)) return folder;
    }
    // Reached when no candidate passed the test, so home is returned unchecked and may be empty.
    return folders.home;
}

QString QtFilePicker::startFolder(bool saving) const {
    const FileDialogFolders folders{
        _lastSaved, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation)};
    return fileDialogStartFolder(folders, saving,
                                 [](const QString& path) { return QFileInfo(path).isDir(); });
}

QCoro::Task<QList<PickedFile>> QtFilePicker::pick(Kind kind, QWidget* parent) {
    // The parent can delete the dialog while the coroutine is suspended; the QPointer turns null
    // then, which a plain pointer would not show.
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(startFolder(false));
    switch (kind) {
        case Kind::images:
            dialog->setFileMode(QFileDialog::ExistingFiles);
            dialog->setNameFilter(QStringLiteral(
                "图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.heif *.JPG *.JPEG *.PNG "
                "*.GIF *.WEBP *.BMP *.HEIC *.HEIF)"));
            break;
        case Kind::video:
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setNameFilter(QStringLiteral(
                "视频 (*.mp4 *.mov *.avi *.mkv *.webm *.m4v *.3gp *.flv *.wmv *.MP4 *.MOV *.AVI "
                "*.MKV *.WEBM *.M4V *.3GP *.FLV *.WMV)"));
            break;
        case Kind::any:
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog is read after it finished, so it must not delete itself on
    // closing (the wait may resume only after that deletion).
    if (!dialog) co_return QList<PickedFile>{};
    // A cancelled dialog may still have a selection, so the result code decides whether it counts.
    const QStringList paths = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    QList<PickedFile> files;
    for (const QString& path : paths) {
        QFile f(path);
        // A file that cannot be opened is left out without a report, so the list can be shorter
        // than the selection.
        if (!f.open(QIODevice::ReadOnly)) continue;
        files.append(PickedFile{QFileInfo(path).fileName(), f.readAll()});
    }
    co_return files;
}

QCoro::Task<std::optional<QString>> QtFilePicker::saveFileName(QString title, QString proposedName,
                                                               QWidget* parent) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(startFolder(true));
    dialog->selectFile(proposedName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList paths = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    if (paths.isEmpty() || paths.first().isEmpty()) co_return std::nullopt;
    // Set as soon as a name is accepted, before anything is written there; cancelling keeps the
    // earlier folder. Accepting "/home/a/x.png" stores "/home/a".
    _lastSaved = QFileInfo(paths.first()).absolutePath();
    co_return paths.first();
}

}  // namespace talvek

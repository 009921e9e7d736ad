#pragma once

#include "platform/file_picker.h"

namespace talvek {

// Open dialogs through QFileDialog, shown window-modal and awaited without a
// nested event loop.
class QtFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pick(Kind kind, QWidget* parent) override;
    QCoro::Task<std::optional<QString>> saveFileName(QString title, QString proposedName,
                                                     QWidget* parent) override;
};

}  // namespace talvek

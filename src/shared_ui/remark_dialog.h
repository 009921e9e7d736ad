#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace talvek {

// A remark is at most this many characters as the user counts them (an
// emoji is one).
inline constexpr int kRemarkMaxCodePoints = 20;

struct RemarkDialogLook {
    QString objectName;
    bool counter = false;    // "n/20" under the field
    bool selectAll = false;  // the current text selected, ready to be replaced
};

// "设置备注": a field with the current remark, "取消" and "保存" (Return
// saves). None when cancelled or dismissed; the trimmed text, which may be
// empty (no remark), when saved.
QCoro::Task<std::optional<QString>> askRemarkText(QWidget* context, QString current,
                                                  RemarkDialogLook look);

}  // namespace talvek

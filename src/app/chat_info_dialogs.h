#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace talvek {

// How long read messages are kept before they are cleaned up.
struct CleanPeriod {
    int days;
    QString label;
};
// 关闭, 1天, 3天, 7天, 30天, in that order.
const QList<CleanPeriod>& cleanPeriods();
// The label of a stored period; a number not in the list reads "关闭".
QString cleanPeriodLabel(int days);

// What a user may be reported for: the value the service takes and its label.
struct ReportType {
    QString value;
    QString label;
};
const QList<ReportType>& reportTypes();

struct ReportChoice {
    QString type;  // a ReportType value
    QString note;  // as typed, possibly empty
};

// The longest note a report carries.
constexpr int kReportNoteMax = 200;

// A service error as one short line: at most 40 characters, then "…".
QString shortErrorText(const QString& text);

// A chip of a choice among several: the chosen one filled in pale teal with
// teal text, the others grey.
class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// "消息定时清理": a sheet from the bottom of the window with one row per
// period, the current one ticked. The chosen period (also the current one
// again), or none when dismissed.
QCoro::Task<std::optional<int>> askCleanPeriod(QWidget* context, int current);

// "投诉": the report types as chips (none chosen at first), a note of at
// most 200 characters, "取消" and "提交" (enabled once a type is chosen).
// None when cancelled or dismissed.
QCoro::Task<std::optional<ReportChoice>> askReport(QWidget* context);

}  // namespace talvek

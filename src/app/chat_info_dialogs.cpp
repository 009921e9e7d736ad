/*
 * Builds two modal questions as coroutines, together with the fixed lists and text helpers they
 * draw on. Each question fills a DialogOverlay, connects its widgets so that a click ends in an
 * integer result, and suspends until that result arrives. The clean-up sheet uses the number of
 * days itself as the result, while the report dialog uses 1 for submit and gathers its type and
 * note when the overlay finishes. Dismissal comes back as an empty optional in both.
 */
#include "app/chat_info_dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared_ui/dialog_overlay.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {

constexpr int kErrorMax = 40;

// One period of the clean-up sheet: its label and, when current, a tick.
class PeriodRow : public QAbstractButton {
public:
    PeriodRow(const QString& label, bool current, QWidget* parent)
        : QAbstractButton(parent), _current(current) {
        setText(label);
        // The tick is only painted, so the accessible name has to say which period is current.
        setAccessibleName(current ? label + QStringLiteral("（当前）") : label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(48);
    }
    bool isCurrent() const { return _current; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown() || hasFocus()) p.fillRect(rect(), theme::kHoverTint);
        p.setFont(theme::font(-15));
        p.setPen(_current ? theme::kSeed : theme::kText);
        // The 56 pixels kept free on the right hold the tick, which spans from 43 to 29 pixels
        // before the right edge.
        p.drawText(rect().adjusted(24, 0, -56, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (_current) {
            // A tick at the right end.
            const qreal cx = width() - 36;
            const qreal cy = height() / 2.0;
            QPainterPath tick;
            // In a row 48 high the stroke starts at y 24, drops to 29 and rises to 19, so it stays
            // centred on the text.
            tick.moveTo(cx - 7, cy);
            tick.lineTo(cx - 2, cy + 5);
            tick.lineTo(cx + 7, cy - 5);
            p.setPen(QPen(theme::kSeed, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        }
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    bool _current;
};

}  // namespace

const QList<CleanPeriod>& cleanPeriods() {
    // Built on the first call and kept for the life of the program, so the returned reference and
    // the labels in it stay valid.
    static const QList<CleanPeriod> periods{
        {0, QStringLiteral("关闭")}, {1, QStringLiteral("1天")},   {3, QStringLiteral("3天")},
        {7, QStringLiteral("7天")},  {30, QStringLiteral("30天")},
    };
    return periods;
}

QString cleanPeriodLabel(int days) {
    for (const CleanPeriod& p : cleanPeriods()) {
        if (p.days == days) return p.label;
    }
    // The fallback relies on the zero-day entry being first in the list: a stored 5 matches no
    // entry and gets the label for 0.
    return cleanPeriods().first().label;
}

const QList<ReportType>& reportTypes() {
    static const QList<ReportType> types{
        {QStringLiteral("spam"), QStringLiteral("垃圾信息")},
        {QStringLiteral("harassment"), QStringLiteral("骚扰辱骂")},
        {QStringLiteral("fraud"), QStringLiteral("欺诈骗钱")},
        {QStringLiteral("inappropriate"), QStringLiteral("不良/违规内容")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return types;
}

QString shortErrorText(const QString& text) {
    // Counted in code points rather than QChars, so a cut cannot split a surrogate pair. A text of
    // 40 passes unchanged; one of 41 keeps 40 and gains the ellipsis.
    if (codePointCount(text) <= kErrorMax) return text;
    return leftCodePoints(text, kErrorMax) + QStringLiteral("…");
}

// ---- ChoiceChip -------------------------------------------------------------

ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(theme::font(-13));
}

QSize ChoiceChip::sizeHint() const {
    // Measured with the regular weight, plus 14 pixels on each side. The heavier font of a checked
    // chip is set on the painter only, so checking a chip does not change its size or move its
    // neighbours.
    return QSize(fontMetrics().horizontalAdvance(text()) + 28, 30);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the one-pixel border falls on whole pixels and is not cut off
    // at the widget's edge. At a height of 30 the radius of 15 gives round ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(
        QPen(isChecked() ? theme::kSeed : (hasFocus() ? theme::kSeed : theme::kFieldBorder), 1));
    p.setBrush(isChecked() ? theme::kSelectedFill : theme::kSurface);
    p.drawRoundedRect(box, 15, 15);
    p.setPen(isChecked() ? theme::kSeed : theme::kTextSecondary);
    QFont f = font();
    if (isChecked()) f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the clean-up sheet -----------------------------------------------------

QCoro::Task<std::optional<int>> askCleanPeriod(QWidget* context, int current) {
    if (!context) co_return std::nullopt;
    auto* sheet = new DialogOverlay(context, 420);
    sheet->setObjectName(QStringLiteral("cleanPeriodSheet"));
    // A sheet rising from the bottom edge rather than a card in the middle.
    sheet->layout()->setContentsMargins(0, 0, 0, 0);
    // The overlay's own margins are zero by now, so the bottom alignment puts the card flush with
    // the edge; this is also why only the top corners are rounded.
    sheet->layout()->setAlignment(sheet->card(), Qt::AlignHCenter | Qt::AlignBottom);
    sheet->card()->setStyleSheet(
        QStringLiteral("#dialogCard { background: %1; border-top-left-radius: 14px; "
                       "border-top-right-radius: 14px; }")
            .arg(theme::css(theme::kSurface)));
    sheet->body()->setContentsMargins(0, 16, 0, 12);
    sheet->body()->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("消息定时清理"), sheet->card());
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(theme::font(-16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    sheet->body()->addWidget(title);
    sheet->body()->addSpacing(14);
    sheet->body()->addWidget(makeRule(sheet->card()));
    for (const CleanPeriod& period : cleanPeriods()) {
        auto* row = new PeriodRow(period.label, period.days == current, sheet->card());
        row->setObjectName(QStringLiteral("period%1").arg(period.days));
        sheet->body()->addWidget(row);
        // The day count is captured by value and becomes the sheet's result. Clicking the 7-day
        // row therefore finishes with 7, without any mapping back from a row to its period.
        const int days = period.days;
        QObject::connect(row, &QAbstractButton::clicked, sheet,
                         [sheet, days] { sheet->done(days); });
    }
    const int result = co_await sheet->result();
    // Zero is a real answer here, the choice to turn cleaning off, so only a negative result means
    // that nothing was chosen.
    if (result < 0) co_return std::nullopt;
    co_return result;
}

// ---- the report dialog ------------------------------------------------------

QCoro::Task<std::optional<ReportChoice>> askReport(QWidget* context) {
    if (!context) co_return std::nullopt;
    auto* dialog = new DialogOverlay(context, 400);
    dialog->setObjectName(QStringLiteral("reportDialog"));
    dialog->addTitle(QStringLiteral("投诉"));

    auto* prompt = new QLabel(QStringLiteral("请选择投诉类型"), dialog->card());
    prompt->setFont(theme::font(-13));
    prompt->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextSecondary)));
    dialog->body()->addWidget(prompt);

    // The chips wrap: two rows are enough for five short labels at this width.
    auto* chips = new QWidget(dialog->card());
    auto* rows = new QVBoxLayout(chips);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* group = new QButtonGroup(chips);
    // Exclusive, so a click on the checked chip cannot clear it: once a type is chosen, one stays
    // chosen.
    group->setExclusive(true);
    QHBoxLayout* row = nullptr;
    int used = 0;
    constexpr int kWidth = 352;
    for (const ReportType& type : reportTypes()) {
        auto* chip = new ChoiceChip(type.label, chips);
        chip->setObjectName(QStringLiteral("report_") + type.value);
        // The chip carries the service's value along with its visible label; the finished handler
        // below reads it back from the checked chip.
        chip->setProperty("reportType", type.value);
        const int w = chip->sizeHint().width();
        // used holds the widths so far, each with its gap of 8. With chips 80 wide, three give 264
        // and a fourth still fits (344); used is then 352, so a fifth opens a new row. The first
        // chip always opens one, as row is still null.
        if (!row || used + w > kWidth) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            rows->addLayout(row);
            used = 0;
        }
        row->addWidget(chip);
        used += w + 8;
        group->addButton(chip);
    }
    // The stretch goes in after all chips are placed, so it ends each row and keeps the chips at
    // the left instead of spreading them over the width.
    for (int i = 0; i < rows->count(); ++i) {
        if (auto* r = qobject_cast<QHBoxLayout*>(rows->itemAt(i)->layout())) r->addStretch(1);
    }
    dialog->body()->addWidget(chips);

    auto* note = new QPlainTextEdit(dialog->card());
    note->setObjectName(QStringLiteral("reportNote"));
    note->setAccessibleName(QStringLiteral("补充说明"));
    note->setPlaceholderText(QStringLiteral("补充说明（选填）"));
    // Tab would otherwise type a tab character and keep keyboard users from reaching the buttons.
    note->setTabChangesFocus(true);
    note->setFont(theme::font(-14));
    {
        // Three lines of text and the frame's padding.
        const int line = QFontMetrics(note->font()).lineSpacing();
        // With a line spacing of 18 this comes to 74 pixels; the height follows the font, not a
        // fixed number.
        note->setFixedHeight(3 * line + 20);
    }
    note->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 8px; "
                       "padding: 4px 6px; color: %2; }")
            .arg(theme::css(theme::kFieldBackground), theme::css(theme::kText)));
    dialog->body()->addWidget(note);
    auto* counter = new QLabel(QStringLiteral("0/%1").arg(kReportNoteMax), dialog->card());
    counter->setObjectName(QStringLiteral("reportNoteCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setFont(theme::font(-12));
    counter->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    dialog->body()->addWidget(counter);
    QObject::connect(note, &QPlainTextEdit::textChanged, counter, [note, counter] {
        const QString text = note->toPlainText();
        if (codePointCount(text) > kReportNoteMax) {
            // What does not fit is dropped; the cursor stays at the end.
            note->setPlainText(leftCodePoints(text, kReportNoteMax));
            note->moveCursor(QTextCursor::End);
            return;
        }
        counter->setText(QStringLiteral("%1/%2").arg(codePointCount(text)).arg(kReportNoteMax));
    });

    dialog->addButton(QStringLiteral("取消"), 0, false);
    QPushButton* submit = dialog->addButton(QStringLiteral("提交"), 1, true);
    submit->setObjectName(QStringLiteral("reportSubmit"));
    // Appended to the style the button already has, since setStyleSheet() replaces the whole sheet
    // and would drop its normal look.
    submit->setStyleSheet(submit->styleSheet() +
                          QStringLiteral(" QPushButton:disabled { background: %1; }")
                              .arg(theme::css(theme::kLightTealDisabled)));
    submit->setEnabled(false);
    // The button is never disabled again, because the exclusive group keeps a type checked from
    // the first click on.
    QObject::connect(group, &QButtonGroup::buttonClicked, submit,
                     [submit] { submit->setEnabled(true); });

    ReportChoice choice;
    // Type and note are copied out while the overlay reports its end, so nothing after the
    // co_await touches its widgets. choice lives in the coroutine's frame, which keeps the
    // captured reference valid during the suspension.
    QObject::connect(dialog, &DialogOverlay::finished, note, [&choice, note, group](int) {
        if (QAbstractButton* chosen = group->checkedButton())
            choice.type = chosen->property("reportType").toString();
        choice.note = note->toPlainText();
    });
    const int result = co_await dialog->result();
    // Cancel gives 0 and submit 1. The handler fills choice however the dialog ends, so the result
    // has to be checked before the choice is used.
    if (result != 1 || choice.type.isEmpty()) co_return std::nullopt;
    co_return choice;
}

}  // namespace talvek

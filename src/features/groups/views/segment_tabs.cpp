#include "features/groups/views/segment_tabs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "features/groups/group_segments.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kChipHeight = 28;
constexpr int kChipPadding = 10;
constexpr int kChipMinPadding = 4;
constexpr int kChipGap = 4;

QFont chipFont(bool selected) {
    QFont f = theme::font(-13);
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return f;
}
}  // namespace

SegChip::SegChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    setFixedHeight(kChipHeight);
    // The chips share their row equally; none gets narrower than its label
    // in semi-bold (the widest it is drawn), so the row never shifts on
    // selection.
    setMinimumWidth(labelWidth() + 2 * kChipMinPadding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int SegChip::labelWidth() const {
    return QFontMetrics(chipFont(true)).horizontalAdvance(text());
}

void SegChip::setSelected(bool selected) {
    _selected = selected;
    setChecked(selected);
    update();
}

QSize SegChip::sizeHint() const {
    return QSize(labelWidth() + 2 * kChipPadding, kChipHeight);
}

void SegChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kChipHeight / 2.0, kChipHeight / 2.0);
        p.fillPath(path, theme::kSelectedFill);
    } else if (hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kChipHeight / 2.0, kChipHeight / 2.0);
        p.fillPath(path, theme::kHoverTint);
    }
    p.setFont(chipFont(_selected));
    p.setPen(_selected ? theme::kSeed : theme::kTextSecondary);
    p.drawText(rect(), Qt::AlignCenter, text());
}

SegmentTabs::SegmentTabs(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    // Equal chips with equal gaps across the row, whatever their labels'
    // widths: evenly spaced.
    row->setSpacing(kChipGap);
    for (int i = 0; i < kGroupSegmentCount; ++i) {
        auto* chip = new SegChip(groupSegment(i).label, this);
        chip->setObjectName(QStringLiteral("segmentChip%1").arg(i));
        _chips.append(chip);
        row->addWidget(chip, 1);
        // A click on the chosen chip keeps it chosen: the state decides.
        connect(chip, &QAbstractButton::clicked, this, [this, chip, i] {
            chip->setChecked(chip->isSelected());
            emit selected(i);
        });
    }
}

void SegmentTabs::setSelected(int index) {
    // Any index but the first two is the joined groups.
    const int shown = index == 0 || index == 1 ? index : 2;
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(i == shown);
}

}  // namespace talvek

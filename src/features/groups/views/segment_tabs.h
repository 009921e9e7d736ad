#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace talvek {

// One segment chip: accent text on a pale accent fill when selected, grey
// text without fill otherwise.
class SegChip : public QAbstractButton {
    Q_OBJECT
public:
    SegChip(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;
    // The label's width in semi-bold.
    int labelWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _selected = false;
};

// The groups tab's three segment chips in one row, evenly spaced.
class SegmentTabs : public QWidget {
    Q_OBJECT
public:
    explicit SegmentTabs(QWidget* parent = nullptr);
    void setSelected(int index);
    SegChip* chip(int index) const { return _chips.value(index); }

signals:
    void selected(int index);

private:
    QList<SegChip*> _chips;
};

}  // namespace talvek

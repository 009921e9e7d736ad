#pragma once

#include <QAbstractButton>

namespace talvek {

// "新的朋友" above the friend list: a person-add icon on a teal square with
// the pending-request count at its corner, highlighted while the new-friends
// page is shown.
class NewFriendEntry : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewFriendEntry(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }
    // What the badge reads; empty when none is shown.
    QString badgeText() const;
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void updateAccessibleName();

    int _count = 0;
    bool _selected = false;
    bool _hover = false;
};

}  // namespace talvek

#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "shared_ui/toggle_switch.h"

namespace talvek {

// One row of the chat information panel with a line below it: the label
// (red for a dangerous action), an optional grey description under it, an
// optional value at the right before a chevron. The whole row is a button.
class PanelItem : public QAbstractButton {
    Q_OBJECT
public:
    PanelItem(const QString& label, const QString& description = {}, bool danger = false,
              QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return _value; }
    QString label() const { return _label; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRect descriptionBox(int width) const;

    QString _label;
    QString _description;
    QString _value;
    bool _danger;
};

// The same frame with a switch in place of the chevron; only the switch
// reacts.
class PanelSwitchItem : public QWidget {
    Q_OBJECT
public:
    PanelSwitchItem(const QString& label, const QString& description, QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return _switch; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString _label;
    QString _description;
    ToggleSwitch* _switch;
};

}  // namespace talvek

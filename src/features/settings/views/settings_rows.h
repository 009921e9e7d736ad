#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvek {

class ToggleSwitch;

// The building blocks of the settings page: a white card of rows, a titled
// section holding one card, rows with an optional control at the right end,
// and rows whose control is a switch.

// One row: the label, an optional grey description under it and an optional
// control at the right end; a line below it unless it is the last row of its
// card. A row with an action is clickable as a whole (a button covering it,
// named after the label).
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& label, const QString& description = {}, QWidget* parent = nullptr);

    QString label() const;
    QString description() const;
    void setDescription(const QString& description);
    // Places `control` at the right end (the row owns it).
    void setControl(QWidget* control);
    QWidget* control() const { return _control; }
    void setLast(bool last);
    bool isLast() const { return _last; }

    // Makes the whole row a button that emits `clicked`.
    void setAction(bool hasAction);
    // While false, the row's button does nothing (the row is busy).
    void setClickable(bool clickable);
    QAbstractButton* actionButton() const { return _hit; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* _label;
    QLabel* _description;
    QWidget* _control = nullptr;
    QAbstractButton* _hit = nullptr;
    bool _last = false;
};

// A row whose control is a switch. A click anywhere on the row flips the
// switch; a switch without an action is disabled and keeps its value.
class SettingsSwitchRow : public SettingsRow {
    Q_OBJECT
public:
    SettingsSwitchRow(const QString& label, const QString& description = {},
                      QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return _switch; }
    // Shows `on` without emitting `toggled`.
    void setValue(bool on);
    bool value() const;
    // Whether flipping does anything; false disables the switch.
    void setActionEnabled(bool enabled);

signals:
    // The user flipped the switch to `on`.
    void toggled(bool on);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ToggleSwitch* _switch;
};

// A flat button of accent-coloured text ("检查更新", "重试").
QPushButton* settingsTextButton(const QString& label, QWidget* parent = nullptr);

// A size in bytes as people read it: "0 B", "512 B", "1.5 KB", "12.4 MB".
QString formatByteSize(qint64 bytes);

// A white card with rounded corners holding rows (or any content).
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    // Appends a row; only the last row of the card draws no line below.
    void addRow(SettingsRow* row);
    QVBoxLayout* column() const { return _column; }
    QList<SettingsRow*> rows() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* _column;
};

// A titled section: its title above one card.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    SettingsCard* card() const { return _card; }

private:
    QLabel* _title;
    SettingsCard* _card;
};

}  // namespace talvek

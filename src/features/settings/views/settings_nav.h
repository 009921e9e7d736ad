#pragma once

#include <QAbstractButton>
#include <QString>

#include "shared_ui/icons.h"

namespace talvek {

// The sections of the settings page in their order; each picks the icon and
// label of its navigation item.
enum class SettingsNav { account, notify, keyboard, privacy, general, update, about };
constexpr int kSettingsSectionCount = 7;

IconKind settingsNavIcon(SettingsNav nav);
QString settingsNavLabel(SettingsNav nav);

// One item of the settings navigation: the section's icon and label. The
// active item is raised, its icon in the accent colour and its label bold.
// It is checked while active; the dialog decides which one is, not the
// click. The update item may carry a red "有新版本" tag at its right end.
class SettingsNavItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsNavItem(SettingsNav nav, QWidget* parent = nullptr);
    SettingsNav nav() const { return _nav; }
    void setActive(bool active);
    bool isActive() const { return isChecked(); }
    void setTag(bool shown);
    bool hasTag() const { return _tag; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    SettingsNav _nav;
    bool _tag = false;
    bool _keyboardFocus = false;  // the ring shows only for focus from the keyboard
};

}  // namespace talvek

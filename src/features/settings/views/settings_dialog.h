#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

#include <qcoro/qcorotask.h>

#include "features/settings/views/settings_nav.h"
#include "features/update/update_info.h"

class QPropertyAnimation;
class QScrollArea;

namespace talvek {

class AccountCard;
class DialogOverlay;
class GeneralSection;
class Graph;
class NotificationSection;
class PrivacySection;
class ShortcutSection;
class UpdateSection;
namespace ui {
class IconButton;
}

// The settings page, one scrolling list of seven sections with a navigation
// column on the left that scrolls to each. Opened over the window as a
// modal dialog; what it holds (the active section, a version check's
// result, a cache being cleared) goes when it closes.
class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    SettingsDialog(Graph& graph, DialogOverlay* overlay);
    // Opens the dialog over `context`'s window.
    static SettingsDialog* open(Graph& graph, QWidget* context);

    int activeSection() const { return _active; }
    SettingsNavItem* navItem(int index) const { return _nav[index]; }
    QWidget* section(int index) const { return _sections[index]; }
    QScrollArea* content() const { return _scroll; }
    // The scroll of a jump (tests finish it at once).
    QPropertyAnimation* scrollAnimation() const { return _scrollAnim; }
    // The scroll position that puts section `index` at the top of the view
    // (as far as the list can scroll).
    int scrollTargetFor(int index) const;
    ui::IconButton* closeButton() const { return _close; }
    AccountCard* accountCard() const { return _account; }
    NotificationSection* notificationSection() const { return _notifications; }
    ShortcutSection* shortcutSection() const { return _shortcuts; }
    PrivacySection* privacySection() const { return _privacy; }
    GeneralSection* generalSection() const { return _general; }
    UpdateSection* updateSection() const { return _update; }

    // Makes `index` the active section and scrolls it to the top.
    void jumpTo(int index);
    // Asks, then closes the dialog, clears the chosen conversation and signs
    // out.
    QCoro::Task<> logout();
    void close();

signals:
    // "立即更新" with what the check found. The update dialog is not built
    // yet: nothing listens to this so far, and the click does nothing else.
    void updateRequested(const UpdateInfo& info);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // 900 × 620, or less in a window too small for that.
    void fitTo(const QSize& space);

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    int _active = 0;
    std::array<SettingsNavItem*, kSettingsSectionCount> _nav{};
    std::array<QWidget*, kSettingsSectionCount> _sections{};
    QScrollArea* _scroll;
    QWidget* _list;
    QPropertyAnimation* _scrollAnim;
    ui::IconButton* _close;
    AccountCard* _account;
    NotificationSection* _notifications;
    ShortcutSection* _shortcuts;
    PrivacySection* _privacy;
    GeneralSection* _general;
    UpdateSection* _update;
};

}  // namespace talvek

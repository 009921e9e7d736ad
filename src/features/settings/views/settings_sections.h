#pragma once

#include <QWidget>

#include <array>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "features/settings/views/settings_rows.h"
#include "features/update/update_info.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace talvek {

class Graph;
namespace ui {
class Spinner;
}

// "新消息通知": the three notification switches of the local settings. The
// detail and sound switches only work while notifications are on; off, they
// keep showing their values.
class NotificationSection : public SettingsSection {
    Q_OBJECT
public:
    NotificationSection(Graph& graph, QWidget* parent = nullptr);
    SettingsSwitchRow* notifyRow() const { return _notify; }
    SettingsSwitchRow* detailRow() const { return _detail; }
    SettingsSwitchRow* soundRow() const { return _sound; }

private:
    void rebuild();

    Graph& _graph;
    SettingsSwitchRow* _notify;
    SettingsSwitchRow* _detail;
    SettingsSwitchRow* _sound;
    Subscription _settingsWatch;
};

// "快捷键": the send key, chosen from a drop-down, and the announced global
// hot-key (text only).
class ShortcutSection : public SettingsSection {
    Q_OBJECT
public:
    ShortcutSection(Graph& graph, QWidget* parent = nullptr);
    SettingsRow* sendRow() const { return _sendRow; }
    QComboBox* sendKeyBox() const { return _sendKey; }

private:
    void rebuild();

    Graph& _graph;
    SettingsRow* _sendRow;
    QComboBox* _sendKey;
    Subscription _settingsWatch;
};

// "通用": the language, and clearing the picture cache with the size it
// would free.
class GeneralSection : public SettingsSection {
    Q_OBJECT
public:
    GeneralSection(Graph& graph, QWidget* parent = nullptr);
    SettingsRow* clearRow() const { return _clearRow; }
    bool isClearing() const { return _clearing; }
    // What the picture files take on disk, as shown at the right of its row
    // (empty until counted).
    QString shownSize() const;
    // Clears the pictures in memory and on disk, then says so.
    QCoro::Task<> clearCache();

private:
    void setClearing(bool clearing);
    // Counts the files off this thread, then shows their size.
    QCoro::Task<> refreshSize();

    Graph& _graph;
    SettingsRow* _clearRow;
    QLabel* _size;
    QWidget* _chevron;
    ui::Spinner* _spinner;
    bool _clearing = false;
    int _sizeRound = 0;
};

// "隐私": the account's privacy switches on the service. A spinner while
// they load, "隐私设置加载失败" with "重试" when they cannot; a change the
// service refuses goes back with an error toast.
class PrivacySection : public SettingsSection {
    Q_OBJECT
public:
    PrivacySection(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { loading, error, switches };
    Shows shows() const;
    QPushButton* retryButton() const { return _retry; }
    // The switch rows in the order of the privacy settings.
    SettingsSwitchRow* switchRow(int index) const { return _rows[index]; }
    SettingsSwitchRow* switchRow(const QString& key) const;

    QCoro::Task<> set(QString key, bool value);

private:
    void rebuild();

    Graph& _graph;
    QStackedWidget* _stack;
    QPushButton* _retry;
    std::array<SettingsSwitchRow*, 5> _rows{};
    Subscription _privacyWatch;
};

// "版本更新": the version, a check for a newer one and, when one exists,
// its release notes and "立即更新". What a check found stays with this
// section (and so with the dialog).
class UpdateSection : public SettingsSection {
    Q_OBJECT
public:
    UpdateSection(Graph& graph, QWidget* parent = nullptr);

    bool isChecking() const { return _checking; }
    // A check found a newer version.
    bool hasUpdate() const;
    const std::optional<UpdateInfo>& info() const { return _info; }
    QString statusText() const;
    QLabel* statusLabel() const { return _status; }
    QPushButton* checkButton() const { return _check; }
    SettingsRow* versionRow() const { return _versionRow; }
    SettingsRow* notesRow() const { return _notesRow; }
    QPushButton* updateButton() const { return _update; }

    QCoro::Task<> checkVersion();

signals:
    // Whether the dialog has an update now (the navigation's tag).
    void updateFound(bool found);
    // "立即更新" was clicked.
    void updateRequested(const UpdateInfo& info);

private:
    void refresh();

    Graph& _graph;
    SettingsRow* _versionRow;
    QLabel* _status;
    QPushButton* _check;
    ui::Spinner* _spinner;
    SettingsRow* _notesRow;
    QPushButton* _update;
    bool _checking = false;
    bool _checkDone = false;
    std::optional<UpdateInfo> _info;
};

// The about card: the logo, the name with the version, the copyright.
class AboutCard : public QWidget {
    Q_OBJECT
public:
    explicit AboutCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace talvek

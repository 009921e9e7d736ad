#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "features/settings/views/settings_rows.h"

class QComboBox;
class QLabel;

namespace talvek {

class Graph;
namespace ui {
class Spinner;
}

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
    // Clears the pictures in memory and on disk, then says so.
    QCoro::Task<> clearCache();

private:
    void setClearing(bool clearing);

    Graph& _graph;
    SettingsRow* _clearRow;
    QWidget* _chevron;
    ui::Spinner* _spinner;
    bool _clearing = false;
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

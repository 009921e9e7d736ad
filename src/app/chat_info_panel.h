#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvek {

class Avatar;
class Graph;
class GroupMembersSection;
class OneLineText;
class PanelItem;
class PanelSwitchItem;
class ToggleSwitch;
namespace ui {
class IconButton;
}

// Who the open chat is with, as the chat pane hands it to the panel.
struct ChatInfoTarget {
    QString title;
    QString targetId;  // the peer's or the group's id
    std::optional<QString> avatar;
    bool isGroup = false;
};

// The header row of the panel: the avatar (which opens the preview), the
// title and, for a private chat, the account number and a chevron; there a
// click anywhere else on the row opens the peer's profile. A group's row
// does not react.
class ChatInfoHeaderRow : public QAbstractButton {
    Q_OBJECT
public:
    ChatInfoHeaderRow(Graph& graph, const ChatInfoTarget& target, QWidget* parent = nullptr);
    Avatar* avatar() const { return _avatar; }
    // The account-number line; empty (and hidden) while none is known.
    void setAccountNumber(const std::optional<QString>& number);
    QString accountLine() const;
    bool clickable() const { return _clickable; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool _clickable;
    Avatar* _avatar;
    OneLineText* _title;
    OneLineText* _account;
};

// The side panel beside the right edge of an open chat: who it is with, a
// group's members, and the chat's actions (history search, screenshot
// notice, timed clean-up, clearing, reporting, leaving a group). The two
// switches are kept per peer or group in the preference store and read
// again each time a panel opens.
class ChatInfoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    // Its width beside a chat in the smallest window.
    static constexpr int kMinWidth = 250;

    // `clear` empties the chat (the chat's own clear, which reports no
    // failure).
    ChatInfoPanel(Graph& graph, ChatInfoTarget target, std::function<QCoro::Task<>()> clear,
                  QWidget* parent = nullptr);
    ~ChatInfoPanel() override;

    const ChatInfoTarget& target() const { return _target; }
    ChatInfoHeaderRow* headerRow() const { return _header; }
    ui::IconButton* closeButton() const { return _close; }
    PanelItem* historyItem() const { return _history; }
    ToggleSwitch* screenshotSwitch() const;
    PanelItem* cleanItem() const { return _clean; }
    PanelItem* clearItem() const { return _clearItem; }
    PanelItem* reportItem() const { return _report; }
    // Groups only (null otherwise).
    PanelItem* quitItem() const { return _quit; }
    GroupMembersSection* membersSection() const { return _members; }
    bool screenshotNotice() const { return _screenshotOn; }
    int cleanDays() const { return _cleanDays; }

    // The stored keys of a peer's or group's switches.
    static QString screenshotKey(const QString& targetId);
    static QString cleanKey(const QString& targetId);

    void setScreenshotNotice(bool on);
    QCoro::Task<> openCleanOptions();
    QCoro::Task<> confirmClear();
    QCoro::Task<> openReport();
    // Groups only: leaves after a confirmation, reloads the group list and
    // the conversation list, and closes the panel.
    QCoro::Task<> confirmQuitGroup();
    void openMembers();
    void previewAvatar();

signals:
    void closeRequested();
    // Private chats: the peer's profile card.
    void profileRequested();
    // The chat's history search.
    void historySearchRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> cachedAccountNumber() const;
    QCoro::Task<> loadAccountNumber();

    Graph& _graph;
    ChatInfoTarget _target;
    std::function<QCoro::Task<>()> _clearChat;
    bool _screenshotOn = false;
    int _cleanDays = 0;

    ui::IconButton* _close;
    QVBoxLayout* _column;
    ChatInfoHeaderRow* _header;
    PanelItem* _history;
    PanelSwitchItem* _screenshot;
    PanelItem* _clean;
    PanelItem* _clearItem;
    PanelItem* _report;
    PanelItem* _quit = nullptr;
    GroupMembersSection* _members = nullptr;
};

}  // namespace talvek

#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace talvek {

class ElidedLabel;
class OfficialBadge;

namespace ui {
class IconButton;
}

// The top of a chat: its title (cut to the width there is), the official
// badge, a subtitle, and the button of the chat information panel.
class ChatHeader : public QWidget {
    Q_OBJECT
public:
    ChatHeader(bool isGroup, QWidget* parent = nullptr);

    void setTitle(const QString& title, bool official);
    // A one-to-one chat's subtitle: "在线" or "离线" as the service reports
    // it; nothing while it is unknown or hidden.
    void setPresence(std::optional<bool> online);
    ElidedLabel* titleLabel() const { return _title; }
    bool showsOfficialBadge() const;
    QString subtitle() const;
    bool infoPanelShown() const { return _infoPanelShown; }
    // The panel was closed from elsewhere (its own close button): the
    // button follows without emitting.
    void setInfoPanelShown(bool shown);
    QWidget* moreButton() const;

signals:
    void infoPanelToggled(bool shown);

private:
    ElidedLabel* _title;
    OfficialBadge* _badge;
    QLabel* _subtitle;
    ui::IconButton* _more;
    bool _infoPanelShown = false;
};

}  // namespace talvek

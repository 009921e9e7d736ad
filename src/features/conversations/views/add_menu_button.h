#pragma once

#include <QWidget>

class QMenu;

namespace talvek {

// The plus button opening the add menu ("加好友/群", "发起群聊").
class AddMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit AddMenuButton(QWidget* parent = nullptr);
    // The menu as it opens (tests); entries named "add" and "group".
    QMenu* buildMenu();

signals:
    // The choices; the add-friend and create-group dialogs of features to
    // come answer them.
    void addFriendRequested();
    void createGroupRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _hovered = false;
};

}  // namespace talvek

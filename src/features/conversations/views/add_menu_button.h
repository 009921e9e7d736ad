#pragma once

#include <QWidget>

#include <functional>

class QMenu;

namespace talvek {

// The plus button opening the add menu ("加好友/群", "发起群聊").
class _AddMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit _AddMenuButton(QWidget* parent = nullptr);
    // The menu as it opens (tests); values "add" and "group".
    QMenu* buildMenu();
    // Seams for the add-friend and create-group dialogs of features to come.
    std::function<void()> onAddFriend;
    std::function<void()> onCreateGroup;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _hovered = false;
};

}  // namespace talvek

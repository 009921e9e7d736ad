#pragma once

#include "shared_ui/search_field.h"

class QMenu;

namespace talvek {

// The plus button beside the search field: a click (or Space and Enter from
// the keyboard) opens the add menu ("加好友/群", "发起群聊") just below it.
// It has no tooltip; a screen reader reads it as "添加".
class AddMenuButton : public SearchPlusButton {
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
};

}  // namespace talvek

#pragma once

#include <QLineEdit>

#include "shared_ui/icon_button.h"

namespace talvek {

// The rounded grey search field at the top of the list panes: a magnifier
// in front, the hint "搜索", and a clear button once there is text. The
// clear button is drawn here rather than taken from the style, whose icon
// lookup loads image plugins and the icon theme while the window is built.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(const QString& accessibleName, QWidget* parent = nullptr);

    QAction* clearAction() const { return _clear; }

private:
    QAction* _clear;
};

// The grey square with a plus beside a list pane's search field; each pane
// says what it adds.
class SearchPlusButton : public ui::IconButton {
    Q_OBJECT
public:
    explicit SearchPlusButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace talvek

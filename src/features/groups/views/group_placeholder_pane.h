#pragma once

#include <QWidget>

namespace talvek {

// The groups tab's right pane. It never shows anything else: choosing a
// group leaves the tab for its chat.
class GroupPlaceholderPane : public QWidget {
    Q_OBJECT
public:
    explicit GroupPlaceholderPane(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace talvek

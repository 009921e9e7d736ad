#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace talvek {

// In multi-select, in place of the input bar: how many messages are chosen,
// "转发", the red "删除" and "取消". Forwarding and deleting wait for at
// least one chosen message.
class SelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit SelectionBar(QWidget* parent = nullptr);

    void setCount(int count);
    QString countText() const;
    QPushButton* forwardButton() const { return _forward; }
    QPushButton* deleteButton() const { return _delete; }
    QPushButton* cancelButton() const { return _cancel; }

signals:
    void forwardRequested();
    void deleteRequested();
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* _count;
    QPushButton* _forward;
    QPushButton* _delete;
    QPushButton* _cancel;
};

}  // namespace talvek

#pragma once

#include <QWidget>

class QLabel;

namespace talvek {

// Centred cat and "暂无消息".
class EmptyConversations : public QWidget {
    Q_OBJECT
public:
    explicit EmptyConversations(QWidget* parent = nullptr);
};

// Centred error icon, the error's text and "重试".
class ErrorView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

signals:
    void retry();

private:
    QLabel* _text;
};

}  // namespace talvek

#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

namespace talvek {

class DialogOverlay;

// "重新添加好友": the peer is no longer a friend, so the chat asks for a new
// friend request with a verification text (at most 60 characters).
class ReAddFriendDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMessageMax = 60;

    ReAddFriendDialog(const QString& prefill, DialogOverlay* overlay);
    // Shows the dialog over `context`'s window; the verification text on
    // "发送申请", none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString prefill);

    QLineEdit* field() const { return _field; }
    QPushButton* sendButton() const { return _send; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    QLineEdit* _field;
    QPushButton* _send = nullptr;
    QPushButton* _cancel = nullptr;
};

}  // namespace talvek

#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/friend.h"

class QLabel;
class QMenu;
class QPushButton;

namespace talvek {

class Avatar;
class DialogOverlay;
class Graph;
class OfficialBadge;
class OneLineText;
namespace ui {
class IconButton;
}

// A labelled line of the profile card; with an action it shows a chevron and
// the whole row is a button.
class DialogInfoRow : public QAbstractButton {
    Q_OBJECT
public:
    DialogInfoRow(const QString& label, const QString& placeholder, bool clickable,
                  QWidget* parent = nullptr);
    void setValue(const std::optional<QString>& value);
    QString shownText() const;
    bool showsPlaceholder() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _label;
    QString _placeholder;
    QString _value;  // trimmed
    bool _clickable;
};

// The avatar alone, large, over a dark barrier; a click anywhere closes it.
// A group's shows its members' collage.
class AvatarPreview : public QWidget {
    Q_OBJECT
public:
    AvatarPreview(Graph& graph, QWidget* context, const QString& name,
                  const std::optional<QString>& avatar, bool isGroup = false,
                  const std::optional<QString>& groupId = {});

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The card of one person, opened from an avatar in a chat: name, account
// number (copyable), location, remark (editable) and signature, the large
// avatar, "发送消息", and deleting or blocking the friend after a
// confirmation. Shows what is known at once (the friend list's record, or
// what the chat passed) and the service's profile once it arrives.
class ProfileDialog : public QWidget {
    Q_OBJECT
public:
    ProfileDialog(Graph& graph, DialogOverlay* overlay, const QString& userId,
                  const std::optional<QString>& fallbackName,
                  const std::optional<QString>& fallbackAvatar);
    // Opens the card over `context`'s window; nothing for a blank id.
    static ProfileDialog* open(Graph& graph, QWidget* context, const QString& userId,
                               const std::optional<QString>& fallbackName,
                               const std::optional<QString>& fallbackAvatar);

    // What the card shows now.
    QString shownName() const;
    std::optional<QString> shownAvatar() const;
    QString shownAccount() const;
    bool showsOfficialBadge() const;
    DialogInfoRow* remarkRow() const { return _remarkRow; }
    DialogInfoRow* signatureRow() const { return _signatureRow; }
    QLabel* ipLine() const { return _ip; }
    ui::IconButton* copyButton() const { return _copy; }
    ui::IconButton* moreButton() const { return _more; }
    QPushButton* sendMessageButton() const { return _send; }
    Avatar* avatar() const { return _avatar; }

    // The more button's menu; its entries are named "delete" and "block".
    QMenu* buildMenu();
    QCoro::Task<> editRemark();
    QCoro::Task<> removeFriend(bool block);
    void copyAccount();
    void previewAvatar();
    void openChat();
    void close();

private:
    QCoro::Task<> load();
    std::optional<Friend> cachedFriend() const;
    void refresh();

    Graph& _graph;
    QPointer<DialogOverlay> _overlay;
    QString _userId;
    std::optional<QString> _fallbackName;
    std::optional<QString> _fallbackAvatar;
    std::optional<Friend> _profile;
    std::optional<QString> _editedRemark;

    QWidget* _avatarSlot;
    Avatar* _avatar = nullptr;
    OneLineText* _name;
    OfficialBadge* _badge;
    OneLineText* _account;
    ui::IconButton* _copy;
    QLabel* _ip;
    DialogInfoRow* _remarkRow;
    DialogInfoRow* _signatureRow;
    QPushButton* _send;
    ui::IconButton* _more;
};

}  // namespace talvek

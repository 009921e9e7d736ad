#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>
#include <vector>

#include "core/async/alive.h"
#include "core/async/clock.h"
#include "core/graph/subscription.h"
#include "data/models/message.h"
#include "features/chat/chat_controller.h"
#include "features/chat/pending_jump.h"
#include "features/chat/sender_directory.h"
#include "features/chat/views/input_bar.h"
#include "platform/file_picker.h"

class QLabel;
class QMenu;
class QStackedWidget;

namespace talvek {

class AvatarPainter;
class ChatListView;
class ChatHeader;
class ChatMessageModel;
class MessageMenu;
class ElidedLabel;
class Graph;
class MessageDelegate;
class OfficialBadge;
class SelectionBar;

// Above the input bar while a message is quoted: its content and a close
// button.
class ReplyPreviewBar : public QWidget {
    Q_OBJECT
public:
    explicit ReplyPreviewBar(QWidget* parent = nullptr);
    void setContent(const QString& content);
    QString content() const;
    ElidedLabel* textLabel() const { return _text; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ElidedLabel* _text;
};

// One open conversation: header, message history and the input bar.
class ChatView : public QWidget {
    Q_OBJECT
public:
    ChatView(Graph& graph, const QString& targetId, const QString& title, bool isGroup,
             const std::optional<QString>& avatar, QWidget* parent = nullptr);
    ~ChatView() override;

    ChatKey key() const { return ChatKey{_isGroup, _targetId}; }
    // A new record of the same chat (another title or avatar).
    void setTitle(const QString& title, const std::optional<QString>& avatar);
    QString title() const { return _title; }
    const std::optional<QString>& avatar() const { return _avatar; }

    ChatController* controller() const { return _controller; }
    ChatMessageModel* model() const { return _model; }
    ChatListView* listView() const { return _list; }
    InputBar* inputBar() const { return _input; }
    ReplyPreviewBar* replyBar() const { return _replyBar; }
    QLabel* emptyLabel() const { return _empty; }
    ElidedLabel* titleLabel() const;
    bool showsOfficialBadge() const;
    QString subtitle() const;
    bool infoPanelShown() const;
    void setInfoPanelShown(bool shown);

    // The input bar's send.
    void sendInput();
    void setReplyTarget(const std::optional<Message>& message);
    const std::optional<Message>& replyTarget() const { return _reply; }
    const QList<PendingMedia>& pending() const { return _pending; }
    void addPending(const PendingMedia& media);
    void removePending(int index);
    // The pickers: image (several), video (one), any file (by its extension).
    QCoro::Task<> pick(FilePicker::Kind kind);
    void addPicked(FilePicker::Kind kind, const QList<PickedFile>& files);
    bool pasteImageFromClipboard();
    QCoro::Task<> jumpToMessage(QString messageId);
    // The history search over the loaded messages; jumps to the one chosen.
    QCoro::Task<> openHistorySearch();
    QString replyDisplayName(const Message& message) const;
    // The message menu of a row, its entries connected to this chat.
    MessageMenu* buildMessageMenu(const Message& message);

    // Multi-select: the selection bar replaces the input bar; leaving it
    // clears the selection.
    bool selecting() const { return _selecting; }
    const QSet<QString>& selected() const { return _selected; }
    void enterMultiSelect(const QString& messageId);
    void toggleSelected(const QString& messageId);
    void leaveMultiSelect();
    // The chosen messages in list order.
    QList<Message> selectedMessages() const;
    SelectionBar* selectionBar() const { return _selectionBar; }
    // Asks for a conversation and sends it `messages` (withdrawn ones stay
    // behind); failures are skipped. Ends multi-select.
    QCoro::Task<> forwardMessages(QList<Message> messages);
    // The failed bubble's link in a one-to-one chat: asks for a
    // verification text and sends the peer a new friend request.
    QCoro::Task<> reAddFriend();

signals:
    void infoPanelToggled(bool shown);
    // What other screens answer: the profile dialog, the image viewer and
    // the history search.
    void openProfileRequested(const QString& userId, const QString& name,
                              const std::optional<QString>& avatar);
    void openImageRequested(const QString& url);
    void openSearchRequested();

protected:
    void showEvent(QShowEvent*) override;

private:
    void onState();
    void onPendingJump();
    QCoro::Task<> runPendingJump(PendingJump jump);
    void refreshContext();
    // Who the chat's people are: the peer's presence in the header, or the
    // senders of a group as its rows name them.
    void refreshPeople();
    void refreshBottom();
    void refreshSelection();
    void deleteSelected();
    void _openProfile(const QString& userId, const QString& name,
                      const std::optional<QString>& avatar);
    void openRowAvatar(int row);
    void showMessageMenu(int row, const QPoint& globalPos);
    QCoro::Task<> revokeMessage(QString messageId);
    void copyMessage(const Message& message);
    QCoro::Task<> copyPicture(QString url);
    QCoro::Task<> savePicture(QString url);

    Graph& _graph;
    QString _targetId;
    QString _title;
    bool _isGroup;
    std::optional<QString> _avatar;
    QPointer<ChatController> _controller;

    ChatHeader* _header;
    QStackedWidget* _area;
    QLabel* _empty;
    ChatMessageModel* _model;
    MessageDelegate* _delegate;
    AvatarPainter* _avatars;
    ChatListView* _list;
    ReplyPreviewBar* _replyBar;
    InputBar* _input;
    SelectionBar* _selectionBar;

    SenderDirectory _senders;
    std::optional<Message> _reply;
    QList<PendingMedia> _pending;
    bool _selecting = false;
    QSet<QString> _selected;
    bool _jumping = false;
    bool _visibleReported = false;
    std::optional<QString> _newestId;
    Timer _highlightTimer;
    Alive _alive;
    // Last, so they end first: no callback reaches a half-destroyed view.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

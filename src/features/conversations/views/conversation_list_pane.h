#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/conversation.h"

class QLineEdit;
class QMenu;
class QStackedWidget;
class QLabel;
class QVariantAnimation;

namespace talvek {

class AvatarPainter;
class ConversationsController;
class Graph;

// The title a conversation is shown under: its title, or its target id.
QString conversationDisplayTitle(const Conversation& c);

// The conversations as list rows, with what each tile shows.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ConversationRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        TimeTextRole,
        BadgeTextRole,  // the red capsule's text; empty without one
        MutedDotRole,   // a grey dot instead of the count
        OfficialRole,
        SelectedRole,
        HighlightRole,  // 0..1, the selection tint as it animates
    };
    explicit ConversationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setConversations(const QList<Conversation>& list);
    void setSelectedId(const std::optional<QString>& id);
    void setOfficialIds(const QSet<QString>& ids);
    void setNow(const QDateTime& now) { _now = now; }
    const Conversation& at(int row) const { return _list[row]; }
    int rowOf(const QString& id) const;
    bool isOfficial(const Conversation& c) const;

private:
    QList<Conversation> _list;
    std::optional<QString> _selected;
    std::optional<QString> _fading;  // previously selected, tint fading out
    QSet<QString> _official;
    QDateTime _now;
    qreal _progress = 1;
    QVariantAnimation* _anim;
};

// Paints a conversation tile: avatar with its marks, title, official badge,
// time, preview and the muted bell.
class _ConversationTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    _ConversationTileDelegate(AvatarPainter* avatars, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static constexpr int kHeight = 72;

private:
    AvatarPainter* _avatars;
};

class _ConversationListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

signals:
    void rowClicked(int row);
    void rowMenuRequested(int row, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int _pressedRow = -1;
};

// Centred cat and "暂无消息".
class _EmptyConversations : public QWidget {
    Q_OBJECT
public:
    explicit _EmptyConversations(QWidget* parent = nullptr);
};

// Centred error icon, the error's text and "重试".
class _ErrorView : public QWidget {
    Q_OBJECT
public:
    explicit _ErrorView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

signals:
    void retry();

private:
    QLabel* _text;
};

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

// The chats tab's left pane: the search row and the conversation list with
// its loading, error and empty states.
class _ConversationListPane : public QWidget {
    Q_OBJECT
public:
    explicit _ConversationListPane(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { spinner, error, empty, list };
    Shows shows() const;
    ConversationListModel* model() const { return _model; }
    _ConversationListView* listView() const { return _list; }
    _ErrorView* errorView() const { return _error; }
    _AddMenuButton* addButton() const { return _add; }

    // A click on a tile: select it, then mark it read.
    void openRow(int row);
    // The menu of a conversation as it was when opened; values "pin",
    // "unread", "mute", "remark" and "delete".
    QMenu* _buildConversationMenu(const Conversation& c);
    void _showConversationMenu(const Conversation& c, const QPoint& globalPos);
    QCoro::Task<> _confirmDeleteConversation(Conversation c);
    QCoro::Task<> _showRemarkDialog(Conversation c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void runMenuChoice(const QString& value, const Conversation& c);
    ConversationsController* controller() const;

    Graph& _graph;
    ConversationListModel* _model;
    _ConversationListView* _list;
    QStackedWidget* _stack;
    _ErrorView* _error;
    _AddMenuButton* _add;
    QLineEdit* _search;
    AvatarPainter* _avatars;
};

}  // namespace talvek

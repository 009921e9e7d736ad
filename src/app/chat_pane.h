#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "core/graph/subscription.h"

class QStackedWidget;

namespace talvek {

class ChatInfoPanel;
class ChatView;
class Graph;

// The chats tab's right pane: the chat of the selected conversation, or the
// cat and "选择一个会话开始聊天". A new record of the same chat keeps the
// open view; another chat replaces it. It lives with the application
// because it joins two features (the conversation list's selection and the
// chat's view).
class ChatPane : public QWidget {
    Q_OBJECT
public:
    // The narrowest the chat gets beside the information panel: its
    // composer, tool row and send button stay whole.
    static constexpr int kChatMinWidth = 260;

    explicit ChatPane(Graph& graph, QWidget* parent = nullptr);
    // How wide the information panel is in a pane this wide: its full width
    // where there is room, less (down to its least) where the chat would
    // otherwise get narrower than it may or than its contents need.
    static int infoPanelWidth(int paneWidth, int chatMinimum = 0);
    ChatView* chatView() const;
    bool showsPlaceholder() const;
    // The open chat's information panel, while shown.
    ChatInfoPanel* infoPanel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void showInfoPanel(bool shown);
    // The chat, and beside it the information panel while it is shown.
    void placeChildren();

    Graph& _graph;
    QStackedWidget* _stack;
    QWidget* _placeholder;
    QPointer<ChatView> _view;
    QPointer<ChatInfoPanel> _panel;
    // Last, so they end first: no callback reaches a half-destroyed view.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

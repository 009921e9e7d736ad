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
    explicit ChatPane(Graph& graph, QWidget* parent = nullptr);
    ChatView* chatView() const;
    bool showsPlaceholder() const;
    // The open chat's information panel, while shown.
    ChatInfoPanel* infoPanel() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void showInfoPanel(bool shown);
    void placeInfoPanel();

    Graph& _graph;
    QStackedWidget* _stack;
    QWidget* _placeholder;
    QPointer<ChatView> _view;
    QPointer<ChatInfoPanel> _panel;
    // Last, so they end first: no callback reaches a half-destroyed view.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

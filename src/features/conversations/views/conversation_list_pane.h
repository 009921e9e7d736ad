#pragma once

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>
#include <vector>

#include "core/graph/subscription.h"
#include "data/models/conversation.h"
#include "features/conversations/views/add_menu_button.h"
#include "features/conversations/views/conversation_list_model.h"
#include "features/conversations/views/conversation_list_view.h"
#include "features/conversations/views/search_results_view.h"
#include "shared_ui/list_states.h"

class QLineEdit;
class QMenu;
class QStackedWidget;

namespace talvek {

class AvatarPainter;
class ConversationsController;
class Graph;

// The chats tab's left pane: the search row and the conversation list with
// its loading, error and empty states, the conversation menu and its dialogs.
class ConversationListPane : public QWidget {
    Q_OBJECT
public:
    explicit ConversationListPane(Graph& graph, QWidget* parent = nullptr);

    enum class Shows { spinner, error, empty, list, results };
    Shows shows() const;
    ConversationListModel* model() const { return _model; }
    ConversationListView* listView() const { return _list; }
    RetryView* errorView() const { return _error; }
    AddMenuButton* addButton() const { return _add; }
    QLineEdit* searchField() const { return _search; }
    SearchResultsView* resultsView() const { return _results; }

    // A click on a tile: select it, then mark it read.
    void openRow(int row);
    // The menu of a conversation as it was when opened; its entries are named
    // "pin", "unread", "mute", "remark" and "delete".
    QMenu* buildConversationMenu(const Conversation& c);
    void showConversationMenu(const Conversation& c, const QPoint& globalPos);
    QCoro::Task<> deleteAfterConfirmation(Conversation c);
    QCoro::Task<> editRemark(Conversation c);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSenders();
    // The field's text, trimmed, becomes the search ("" ends it).
    void applySearch(const QString& text);
    void selectOpenRow(int row);
    // The row of the open conversation, or -1.
    int openRowOf(const QString& id) const;
    ConversationsController* controller() const;
    // Runs `change` on the list's controller, if the list is still there.
    void withController(const std::function<void(ConversationsController&)>& change) const;

    Graph& _graph;
    ConversationListModel* _model;
    ConversationListView* _list;
    QStackedWidget* _stack;
    RetryView* _error;
    AddMenuButton* _add;
    QLineEdit* _search;
    SearchResultsView* _results;
    AvatarPainter* _avatars;
    bool _syncingSelection = false;
    // Last, so they end first: no callback reaches a half-destroyed view.
    std::vector<Subscription> _watches;
};

}  // namespace talvek

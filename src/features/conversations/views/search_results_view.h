#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

#include "core/graph/subscription.h"
#include "data/models/conversation.h"
#include "features/conversations/views/conversation_list_view.h"
#include "features/search/message_search_controller.h"

namespace talvek {

class AvatarPainter;
class Graph;

// The rows of the global search: the conversations whose title matches
// (under their header, only when there are some), then the message header
// and either a spinner, "no records", or the count and one row per hit.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { header, conversation, searching, noHits, count, hit };
    enum Role { KindRole = Qt::UserRole + 1, TimeTextRole, LineRole, SelectedRole };
    explicit SearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setResults(const QString& query, const QList<Conversation>& titleMatches,
                    const MsgSearchState& messages);
    void setSelectedId(const std::optional<QString>& id);
    void setNow(const QDateTime& now) { _now = now; }

    const QString& query() const { return _query; }
    Kind kindAt(int row) const { return _rows[row].kind; }
    // The conversation of a conversation or hit row.
    const Conversation& conversationAt(int row) const;
    // The hit of a hit row.
    const MsgSearchHit& hitAt(int row) const;
    bool isSelected(const Conversation& c) const { return _selected && *_selected == c.id; }

private:
    struct Row {
        Kind kind;
        QString text;   // header and status rows
        int item = -1;  // index into the matches or the hits
    };
    QString _query;
    QList<Conversation> _matches;
    QList<MsgSearchHit> _hits;
    QList<Row> _rows;
    std::optional<QString> _selected;
    QDateTime _now;
};

// Paints the rows of SearchResultsModel.
class SearchResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SearchResultsDelegate(AvatarPainter* avatars, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHit(QPainter* p, const QStyleOptionViewItem& option, const SearchResultsModel& model,
                  int row) const;
    AvatarPainter* _avatars;
};

// The global search's results in place of the conversation list, for the
// text of the search field. Opening a result selects its conversation and,
// for a message, has its chat scroll to that message; the search then ends.
class SearchResultsView : public ConversationListView {
    Q_OBJECT
public:
    explicit SearchResultsView(Graph& graph, QWidget* parent = nullptr);

    SearchResultsModel* resultsModel() const { return _model; }
    // Opens the result in a row; rows that are no result do nothing.
    void openRow(int row);

private:
    void refresh();

    Graph& _graph;
    SearchResultsModel* _model;
    AvatarPainter* _avatars;
    QWidget* _spinner = nullptr;
    std::vector<Subscription> _watches;  // last: they end first
};

}  // namespace talvek

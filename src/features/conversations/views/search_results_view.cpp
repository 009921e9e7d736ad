/*
 * Shows the global search's results as one flat list that mixes headers, status lines, title
 * matches and message hits. A change of the search text, the message search or the conversations
 * runs refresh(), which rebuilds the model's rows from scratch, while a change of the open
 * conversation only updates the selected id. Each row carries a kind and, for results, an index
 * into _matches or _hits; the delegate and openRow() branch on that kind. Opening a result sets
 * the chat state first and clears the search afterwards.
 */
#include "features/conversations/views/search_results_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "core/graph/graph.h"
#include "core/utils/time_format.h"
#include "features/conversations/conversations_controller.h"
#include "features/conversations/views/conversation_list_model.h"
#include "features/conversations/views/conversation_tile_delegate.h"
#include "features/search/search_text.h"
#include "shared_ui/avatar.h"
#include "shared_ui/highlighted_text.h"
#include "shared_ui/list_states.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "state/chat_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/search_providers.h"

namespace talvek {

namespace {

constexpr int kHeaderHeight = 30;
// Besides sizing the status rows, this centres the spinner in refresh(), so both stay in step.
constexpr int kStatusHeight = 36;
constexpr int kHitHeight = 64;

}  // namespace

// ---- SearchResultsModel ------------------------------------------------------------

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: a valid parent is itself a row and has no children.
int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

// Header and status rows carry item -1, so calling this for one would index out of range. The
// reference points into the model's lists and lasts only until the next setResults().
const Conversation& SearchResultsModel::conversationAt(int row) const {
    const Row& r = _rows[row];
    return r.kind == Kind::hit ? _hits[r.item].conversation : _matches[r.item];
}

// The kind is not checked: on a conversation row the item counts into _matches and would pick an
// unrelated hit or run past the end.
const MsgSearchHit& SearchResultsModel::hitAt(int row) const {
    return _hits[_rows[row].item];
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Row& r = _rows[index.row()];
    // Times are formatted against the moment given to setNow(), so rows agree with each other; the
    // system clock serves only until one is set.
    const QDateTime now = _now.isValid() ? _now : QDateTime::currentDateTime();
    switch (role) {
        case KindRole:
            return int(r.kind);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (r.kind == Kind::conversation || r.kind == Kind::hit)
                return searchDisplayTitle(conversationAt(index.row()));
            return r.text;
        case Qt::AccessibleDescriptionRole:
        case LineRole:
            // The same text that paintHit() draws, so a screen reader's description matches the
            // visible line.
            if (r.kind == Kind::hit) return hitLine(_hits[r.item]);
            if (r.kind == Kind::conversation)
                return _matches[r.item].lastMessage.value_or(QString());
            return {};
        case TimeTextRole:
            if (r.kind == Kind::hit) return formatListTime(_hits[r.item].message.createdAt(), now);
            if (r.kind == Kind::conversation && _matches[r.item].updatedAt)
                return formatListTime(_matches[r.item].updatedAt, now);
            return QString();
        case SelectedRole:
            // A hit in the open conversation does not report itself as selected; only its title
            // match does.
            return r.kind == Kind::conversation && isSelected(_matches[r.item]);
        default:
            return {};
    }
}

// Rebuilds the rows inside a model reset, which invalidates the indexes views hold. Two title
// matches and three hits give eight rows: header, two conversations, header, count, three hits.
void SearchResultsModel::setResults(const QString& query, const QList<Conversation>& titleMatches,
                                    const MsgSearchState& messages) {
    beginResetModel();
    _query = query;
    _matches = titleMatches;
    // While a search runs, the hits still held in the state are left out, so they cannot appear
    // beside the new query.
    _hits = messages.searching ? QList<MsgSearchHit>{} : messages.hits;
    _rows.clear();
    if (!_matches.isEmpty()) {
        _rows.append({Kind::header, QStringLiteral("联系人 / 群聊")});
        for (int i = 0; i < _matches.size(); ++i) _rows.append({Kind::conversation, {}, i});
    }
    _rows.append({Kind::header, QStringLiteral("聊天记录")});
    if (messages.searching) {
        _rows.append({Kind::searching, QStringLiteral("正在搜索")});
    } else if (_hits.isEmpty()) {
        _rows.append({Kind::noHits, QStringLiteral("没有相关聊天记录")});
    } else {
        _rows.append({Kind::count, QStringLiteral("共 %1 条相关记录").arg(_hits.size())});
        for (int i = 0; i < _hits.size(); ++i) _rows.append({Kind::hit, {}, i});
    }
    endResetModel();
}

void SearchResultsModel::setSelectedId(const std::optional<QString>& id) {
    if (_selected == id) return;
    _selected = id;
    // The old and new selected rows are not tracked, so the whole range is announced. The guard
    // avoids building an index for row -1 when there are no rows.
    if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {SelectedRole});
}

// ---- SearchResultsDelegate ---------------------------------------------------------

SearchResultsDelegate::SearchResultsDelegate(AvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), _avatars(avatars) {}

QSize SearchResultsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    switch (SearchResultsModel::Kind(index.data(SearchResultsModel::KindRole).toInt())) {
        case SearchResultsModel::Kind::header:
            return {option.rect.width(), kHeaderHeight};
        case SearchResultsModel::Kind::conversation:
            return {option.rect.width(), ConversationTileDelegate::kHeight};
        case SearchResultsModel::Kind::hit:
            return {option.rect.width(), kHitHeight};
        // Searching, no-hits and count rows share one height, so the list does not shift when one
        // status replaces another.
        default:
            return {option.rect.width(), kStatusHeight};
    }
}

void SearchResultsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Needs a SearchResultsModel directly behind the index, since the cast and kindAt() check
    // nothing.
    const auto* model = static_cast<const SearchResultsModel*>(index.model());
    const int row = index.row();
    const QRectF r = option.rect;
    switch (model->kindAt(row)) {
        case SearchResultsModel::Kind::header:
            p->save();
            p->setFont(theme::font(-12));
            p->setPen(theme::kTextTertiary);
            p->drawText(r.adjusted(22, 6, -20, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        case SearchResultsModel::Kind::conversation: {
            // No preview is passed below, so paintTile() falls back to the conversation's last
            // message.
            const Conversation& c = model->conversationAt(row);
            // Title matches show the selection, never the official badge.
            ConversationTileDelegate::paintTile(
                p, option, c,
                {index.data(SearchResultsModel::TimeTextRole).toString(), false,
                 model->isSelected(c) ? 1.0 : 0.0},
                _avatars);
            return;
        }
        case SearchResultsModel::Kind::hit:
            paintHit(p, option, *model, row);
            return;
        case SearchResultsModel::Kind::searching:
            return;  // the spinner widget sits on this row
        case SearchResultsModel::Kind::noHits:
        case SearchResultsModel::Kind::count:
            p->save();
            p->setFont(theme::font(-13));
            p->setPen(theme::kTextHint);
            p->drawText(r.adjusted(22, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
    }
}

// Follows the conversation tile's layout at a smaller size, without pin, unread mark or selection
// tint. In a row of 64 the 40-pixel avatar has 12 above and below, and the text lines span 11 to
// 31 and 33 to 53.
void SearchResultsDelegate::paintHit(QPainter* p, const QStyleOptionViewItem& option,
                                     const SearchResultsModel& model, int row) const {
    const MsgSearchHit& hit = model.hitAt(row);
    const Conversation& c = hit.conversation;
    const QRectF r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const QRectF tile = r.adjusted(8, 2, -8, -2);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QPainterPath path;
        path.addRoundedRect(tile, 10, 10);
        p->fillPath(path, theme::kPageBackground);
    }
    if (option.state & QStyle::State_HasFocus) paintRowFocusRing(*p, tile, 10);
    const QRectF avatarBox(r.left() + 18, r.top() + (r.height() - 40) / 2, 40, 40);
    const QString title = searchDisplayTitle(c);
    _avatars->paint(*p, avatarBox,
                    AvatarLook{title, c.avatar, c.isGroup,
                               c.isGroup ? std::optional<QString>(c.targetId) : std::nullopt});

    const qreal textLeft = avatarBox.right() + 12;
    const qreal textRight = r.right() - 20;
    const QFont small = theme::font(-12);
    const QString time = model.index(row).data(SearchResultsModel::TimeTextRole).toString();
    p->setFont(small);
    const qreal timeWidth = time.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(time);
    const qreal line1 = r.top() + 11;
    if (!time.isEmpty()) {
        p->setPen(theme::kTextTertiary);
        p->drawText(QRectF(textRight - timeWidth, line1, timeWidth, 20),
                    Qt::AlignRight | Qt::AlignVCenter, time);
    }
    p->setFont(theme::font(-14, QFont::Medium));
    p->setPen(theme::kText);
    // The time is measured first because it takes its width from the title: in a 320-pixel row,
    // text from 70 to 300 with a 40-pixel time leaves 182.
    const qreal titleRoom = textRight - textLeft - (timeWidth > 0 ? timeWidth + 8 : 0);
    p->drawText(QRectF(textLeft, line1, titleRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(title, Qt::ElideRight, int(titleRoom)));
    // The highlight range is computed on the very string that is drawn, so its offsets fit the
    // text.
    const QString line = hitLine(hit);
    ui::paintHighlightedLine(*p, QRectF(textLeft, r.top() + 33, textRight - textLeft, 20), line,
                             highlightRange(line, model.query()), small, theme::kTextTertiary);
    p->restore();
}

// ---- SearchResultsView -------------------------------------------------------------

SearchResultsView::SearchResultsView(Graph& graph, QWidget* parent)
    : ConversationListView(parent),
      _graph(graph),
      _model(new SearchResultsModel(this)),
      _avatars(new AvatarPainter(graph, this)) {
    setObjectName(QStringLiteral("searchResults"));
    setAccessibleName(QStringLiteral("搜索结果"));
    setModel(_model);
    setItemDelegate(new SearchResultsDelegate(_avatars, this));
    // Rows differ in height from 30 to 72, so scrolling goes by pixels, 24 a step, instead of
    // jumping by whole rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The delegate's hover fill depends on State_MouseOver, which the view derives from hover
    // events on its viewport.
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Repaints when the avatar painter reports a change; update() is overloaded, so the version
    // without arguments has to be named.
    connect(_avatars, &AvatarPainter::changed, viewport(), qOverload<>(&QWidget::update));
    connect(this, &ConversationListView::rowClicked, this, &SearchResultsView::openRow);

    _watches.push_back(_graph.watch(this, conversationSearchProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, messageSearchProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, conversationsProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, selectedConversationProvider, [this] {
        const auto selected = _graph.read(selectedConversationProvider);
        _model->setSelectedId(selected ? std::optional<QString>(selected->id) : std::nullopt);
    }));
    // Takes over the selection and results as they are now; the watches above handle later
    // changes.
    const auto selected = _graph.read(selectedConversationProvider);
    _model->setSelectedId(selected ? std::optional<QString>(selected->id) : std::nullopt);
    refresh();
}

void SearchResultsView::refresh() {
    const QString query = _graph.read(conversationSearchProvider);
    if (query.isEmpty()) return;  // the list is shown; keep what was there
    QList<Conversation> list;
    const auto state = _graph.read(conversationsProvider);
    // Without a conversation list, titleMatches() gets an empty one, and the message section still
    // appears.
    if (const ConversationList* l = state.valueOrNull()) {
        list.reserve(l->size());
        for (const Conversation& c : *l) list.append(c);
    }
    // setNow() emits no signal, so it has to come before setResults(), whose reset makes the view
    // read the times again.
    _model->setNow(viewClock(this).now());
    const MsgSearchState messages = _graph.read(messageSearchProvider);
    _model->setResults(query, titleMatches(list, query), messages);
    // The spinner widget follows the searching row.
    delete _spinner;
    // Cleared at once because there may be no searching row this time; the next refresh would
    // otherwise delete the same widget twice.
    _spinner = nullptr;
    for (int row = 0; row < _model->rowCount(); ++row) {
        if (_model->kindAt(row) != SearchResultsModel::Kind::searching) continue;
        // setIndexWidget() stretches its widget over the whole row, so a holder takes that size
        // and the spinner keeps its 18 pixels. It sits at (22, 9), in line with the status texts'
        // left edge, and the view takes ownership of the holder.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("searchSpinner"));
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto* spinner = new ui::Spinner(18, theme::kSeed, holder);
        spinner->move(22, (kStatusHeight - 18) / 2);
        setIndexWidget(_model->index(row), holder);
        _spinner = holder;
    }
}

void SearchResultsView::openRow(int row) {
    if (row < 0 || row >= _model->rowCount()) return;
    const auto kind = _model->kindAt(row);
    if (kind != SearchResultsModel::Kind::conversation && kind != SearchResultsModel::Kind::hit)
        return;
    // A copy, because the state changes below can run refresh() and replace the lists that a
    // reference would point into.
    const Conversation c = _model->conversationAt(row);
    std::optional<PendingJump> jump;
    if (kind == SearchResultsModel::Kind::hit) {
        const Message& m = _model->hitAt(row).message;
        jump = PendingJump{c.isGroup, m, m.id, c.targetId};
    }
    Graph& graph = _graph;  // this view goes once the search text is cleared
    graph.notifier(railTabProvider)->set(0);
    graph.notifier(selectedConversationProvider)->set(c);
    if (auto* list = graph.notifier(conversationsProvider)) list->markRead(c.id);
    // Only a hit sets a jump; opening a title match leaves the pending one as it was.
    if (jump) graph.notifier(pendingJumpProvider)->set(jump);
    graph.notifier(conversationSearchProvider)->set(QString());
    // The message search keeps its own query, so clearing the search field's text does not stand
    // in for this.
    if (auto* search = graph.notifier(messageSearchProvider)) search->setQuery(QString());
}

}  // namespace talvek

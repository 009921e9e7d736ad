/*
 * Turns three providers (the groups, the chosen segment and the search text) into a search field,
 * segment tabs and a stack of pages. Typing and choosing a tab write to a provider; the watches
 * then call refresh(), which reads the providers again, brings the field and tabs in line and
 * picks the page. For a loaded list showGroups() rearranges the tiles, keeping those whose group
 * is unchanged.
 */
#include "features/groups/views/groups_list_pane.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/groups/group_segments.h"
#include "features/groups/views/group_tile.h"
#include "features/groups/views/open_group_chat.h"
#include "features/groups/views/segment_tabs.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/search_field.h"
#include "shared_ui/theme.h"
#include "state/groups_providers.h"

namespace talvek {

GroupsListPane::GroupsListPane(Graph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("groupsListPane"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(14, 0, 14, 0);
    top->setSpacing(8);
    _search = new SearchField(QStringLiteral("搜索群聊"), this);
    _search->setObjectName(QStringLiteral("groupSearch"));
    top->addWidget(_search, 1);
    // Groups are made from friends: the "+" opens the create-group dialog,
    // as the chats tab's add menu does.
    _add = new SearchPlusButton(this);
    _add->setObjectName(QStringLiteral("groupsAddButton"));
    _add->setAccessibleName(QStringLiteral("发起群聊"));
    top->addWidget(_add);
    column->addLayout(top);

    _tabs = new SegmentTabs(this);
    _tabs->setAccessibleName(QStringLiteral("群聊分类"));
    column->addWidget(_tabs);

    // The pages are added in the order of Shows: loading 0, error 1, empty 2, list 3. shows() and
    // refresh() cast between the enum and the index, so the two orders must change together.
    _stack = new QStackedWidget(this);
    _stack->addWidget(makeLoadingView(_stack));
    _error = new RetryView(_stack);
    _stack->addWidget(_error);
    // A starting text; refresh() puts in the chosen segment's own before it shows this page.
    _empty = new EmptyHint(groupSegment(0).emptyText, _stack);
    _stack->addWidget(_empty);
    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("groupList"));
    _scroll->setAccessibleName(QStringLiteral("群聊列表"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _tileBox = new QWidget(_scroll);
    _tileBox->setObjectName(QStringLiteral("groupTiles"));
    _tileColumn = new QVBoxLayout(_tileBox);
    _tileColumn->setContentsMargins(0, 0, 0, 0);
    _tileColumn->setSpacing(0);
    // Takes the height left over, so that a few tiles stay at the top. It remains the last item:
    // showGroups() inserts the tiles before it.
    _tileColumn->addStretch(1);
    _scroll->setWidget(_tileBox);
    // After setWidget, which turns the filling on: the pane's white card
    // shows through, not the window's grey.
    _tileBox->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _stack->addWidget(_scroll);
    column->addWidget(_stack, 1);

    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Trimmed here and again in refresh() when comparing, so typing "ab " stores "ab" and
        // leaves the trailing space in the field.
        _graph.notifier(groupSearchProvider)->set(text.trimmed());
    });
    connect(_add, &QAbstractButton::clicked, this, &GroupsListPane::createGroupRequested);
    connect(_tabs, &SegmentTabs::selected, this,
            [this](int index) { _graph.notifier(groupsTabProvider)->set(index); });
    connect(_error, &RetryView::retry, this, [this] {
        if (auto* c = _graph.notifier(groupsProvider)) detach(c->refresh(), lcContacts);
    });

    // Registered after the widgets are built, since refresh() touches them; the direct call below
    // fills the pane for the first time.
    _watches.push_back(_graph.watch(this, groupsProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, groupsTabProvider, [this] { refresh(); }));
    _watches.push_back(_graph.watch(this, groupSearchProvider, [this] { refresh(); }));
    refresh();
}

GroupsListPane::Shows GroupsListPane::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

QList<GroupTile*> GroupsListPane::tiles() const {
    QList<GroupTile*> out;
    for (int i = 0; i < _tileColumn->count(); ++i) {
        // The closing stretch is a layout item without a widget; the cast gives null for it and it
        // is skipped.
        if (auto* tile = qobject_cast<GroupTile*>(_tileColumn->itemAt(i)->widget())) out << tile;
    }
    return out;
}

void GroupsListPane::paintEvent(QPaintEvent*) {
    paintPaneCard(this);
}

void GroupsListPane::refresh() {
    const QString search = _graph.read(groupSearchProvider);
    // The field follows the provider (a sign-out empties it), without
    // moving the cursor while the user types.
    if (_search->text().trimmed() != search) _search->setText(search);
    const int segment = _graph.read(groupsTabProvider);
    _tabs->setSelected(segment);

    const auto state = _graph.read(groupsProvider);
    // A reload that still has a value falls through, so the list does not flicker to the loading
    // page.
    if (state.isLoading() && !state.hasValue()) {
        _stack->setCurrentIndex(int(Shows::loading));
        return;
    }
    // An error is shown even if an older value is at hand.
    if (state.hasError()) {
        _error->setMessage(friendlyError(state.errorPtr(), QStringLiteral("加载失败")));
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    const QList<Group> shown = groupsInSegment(state.valueOr({}), segment, search);
    // Runs for an empty result too, so that tiles of the previous list go and tiles() returns
    // none.
    showGroups(shown);
    if (shown.isEmpty()) {
        _empty->setText(groupSegment(segment).emptyText);
        _stack->setCurrentIndex(int(Shows::empty));
        return;
    }
    _stack->setCurrentIndex(int(Shows::list));
}

void GroupsListPane::showGroups(const QList<Group>& groups) {
    // Tiles of groups still shown stay (their collages are drawn already);
    // the others go, and new ones come in the list's order.
    QList<GroupTile*> old = tiles();
    // Read before the tiles leave the layout and put back at the end; the scroll bar clamps it if
    // the list became shorter.
    const int scroll = _scroll->verticalScrollBar()->value();
    // This leaves the widgets alive as children of _tileBox. With just the stretch left in the
    // layout, position i below is the group's place in the list.
    for (GroupTile* tile : old) _tileColumn->removeWidget(tile);
    for (int i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        GroupTile* tile = nullptr;
        // Takes a matching tile out of `old`, so no two entries share one. With tiles A, B, C and
        // the new list C, A, D, the tiles C and A are reused, D is created, and B stays in `old`
        // to be removed below.
        for (qsizetype k = 0; k < old.size(); ++k) {
            if (old[k]->group() == g) {
                tile = old.takeAt(k);
                break;
            }
        }
        if (!tile) {
            tile = new GroupTile(_graph, g, _tileBox);
            // The group is captured by value, because the list passed in need not outlive this
            // call.
            connect(tile, &QAbstractButton::clicked, this, [this, g] { openGroupChat(_graph, g); });
        }
        _tileColumn->insertWidget(i, tile);
    }
    // Hidden at once: a tile waiting for deletion must not show under the new ones.
    for (GroupTile* tile : old) {
        tile->hide();
        // Deletion waits for the event loop, so a tile whose own event led here is not destroyed
        // under its handler.
        tile->deleteLater();
    }
    _scroll->verticalScrollBar()->setValue(scroll);
}

}  // namespace talvek

/*
 * Paints a card background and lays one placeholder view with a fixed prompt over it, edge to
 * edge; nothing here reads the graph, so the pane has nothing to refresh.
 */
#include "features/groups/views/group_placeholder_pane.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"

namespace talvek {

GroupPlaceholderPane::GroupPlaceholderPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("groupPlaceholderPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makePlaceholderView(QStringLiteral("选择一个群聊开始"),
                                          QStringLiteral("groupPlaceholderText"), this));
}

void GroupPlaceholderPane::paintEvent(QPaintEvent*) {
    paintPaneCard(this);
}

}  // namespace talvek
